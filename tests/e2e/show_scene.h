// What the --show tests share: the documented fields of --show --json and a
// check of a parsed output against them, and setups made in a scratch folder
// (a menu file and the resident program it records).
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/json_value.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace show_scene {

using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

using kxtest::example;
using kxtest::in_folder;

// The documented fields, each with its kinds (a field that may be null lists
// NUL too); every field is always there and no other is.
using Kinds = std::set<json::Value::Kind>;
using Schema = std::vector<std::pair<std::string, Kinds>>;
inline const Kinds NUMBER{json::Value::NUMBER}, STRING{json::Value::STRING}, ARRAY{json::Value::ARRAY};
inline const Kinds STRING_OR_NULL{json::Value::STRING, json::Value::NUL};
inline const Kinds NUMBER_OR_NULL{json::Value::NUMBER, json::Value::NUL};
inline const Kinds OBJECT_OR_NULL{json::Value::OBJECT, json::Value::NUL};
inline const Kinds OBJECT{json::Value::OBJECT};

inline const Schema TOP = {{"format", NUMBER}, {"menu_file", STRING}, {"menus", ARRAY}, {"resident_program", OBJECT}};
inline const Schema MENU = {{"number", NUMBER},    {"title", STRING},   {"background", NUMBER},
                     {"selection", NUMBER}, {"hot_key", NUMBER}, {"description_line", NUMBER}};
inline const Schema RESIDENT = {{"path", STRING},           {"host_file", STRING_OR_NULL},
                         {"host_file_status", STRING}, {"host_file_detail", STRING_OR_NULL},
                         {"block_status", STRING},   {"block_detail", STRING_OR_NULL},
                         {"block", OBJECT_OR_NULL}};
inline const Schema BLOCK = {{"offset", NUMBER},
                      {"length", NUMBER},
                      {"allow_mouse_outside", NUMBER_OR_NULL},
                      {"updown_damping", NUMBER_OR_NULL},
                      {"leftright_damping", NUMBER_OR_NULL},
                      {"keep_last_pick", NUMBER_OR_NULL},
                      {"menu_file", STRING_OR_NULL}};
inline const std::set<std::string> HOST_FILE_STATUSES = {"found",   "no_drive", "not_found",     "ambiguous",
                                                   "refused", "too_long", "listing_failed"};
inline const std::set<std::string> BLOCK_STATUSES = {"found", "not_read", "unreadable", "not_regular", "no_signature"};

inline ::testing::AssertionResult matches(const json::Value& v, const Schema& schema, const std::string& where) {
  if (v.kind != json::Value::OBJECT) return ::testing::AssertionFailure() << where << " is no object";
  std::vector<std::string> expected;
  for (const auto& [name, kinds] : schema) {
    expected.push_back(name);
    auto found = v.fields.find(name);
    if (found == v.fields.end()) return ::testing::AssertionFailure() << where << " lacks " << name;
    if (!kinds.count(found->second.kind))
      return ::testing::AssertionFailure() << where << "." << name << " has kind " << found->second.kind;
  }
  if (v.field_order != expected) return ::testing::AssertionFailure() << where << " has other or repeated fields";
  return ::testing::AssertionSuccess();
}

// Parses the output of --show --json and checks it against the documented
// fields throughout.
inline json::Value valid_show_json(const std::string& out) {
  json::Value v = json::parse(out);
  EXPECT_TRUE(matches(v, TOP, "top"));
  for (size_t i = 0; i < v["menus"].items.size(); ++i) {
    EXPECT_TRUE(matches(v["menus"][i], MENU, "menu " + std::to_string(i)));
    EXPECT_EQ(v["menus"][i]["number"].number, static_cast<double>(i + 1));
  }
  const json::Value& resident = v["resident_program"];
  EXPECT_TRUE(matches(resident, RESIDENT, "resident_program"));
  EXPECT_TRUE(HOST_FILE_STATUSES.count(resident["host_file_status"].text)) << resident["host_file_status"].text;
  EXPECT_TRUE(BLOCK_STATUSES.count(resident["block_status"].text)) << resident["block_status"].text;
  EXPECT_EQ(resident["host_file"].is_null(), resident["host_file_status"].text != "found");
  EXPECT_EQ(resident["block"].is_null(), resident["block_status"].text != "found");
  if (!resident["block"].is_null()) {
    EXPECT_TRUE(matches(resident["block"], BLOCK, "block"));
  }
  return v;
}


// A setup made in the test: a menu file recording `resident`, and the
// resident program's bytes (none: no such file).
struct ShowSetup {
  std::string what;
  std::vector<fixture::Menu> menus;
  std::string resident_bytes;
  bool resident_exists = true;
};

inline RunResult show(const TempDir& dir, const ShowSetup& setup, bool json_form) {
  kxtest::write_file(dir.file("kx.mnu"),
                     fixture::menu_file(fixture::header("kxres.exe"), setup.menus).bytes);
  if (setup.resident_exists) kxtest::write_file(dir.file("kxres.exe"), setup.resident_bytes);
  std::vector<std::string> args{"--show"};
  if (json_form) args.push_back("--json");
  return kxtest::run_kxconfig(args, "", in_folder(dir, {"LC_ALL=C.UTF-8"}));
}

}  // namespace show_scene
