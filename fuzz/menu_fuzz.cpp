// Fuzz target: the menu file reader and writer.
//
// Whatever the reader accepts must save, and the saved file is in standard
// form: loading and saving it again gives the same bytes. Whatever it
// refuses must be refused with one of its messages, never a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_files.h"
#include "menu/menu_file.h"
#include "menu/menu_model.h"

namespace {

const std::string& scratch_folder() {
  static std::string folder = fuzz_files::scratch_folder("menu");
  return folder;
}

using fuzz_files::get_file;
using fuzz_files::put_file;

bool starts_with(const char* text, const std::string& prefix) {
  return std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// The refusals a reader may give for a regular, readable file.
bool is_refusal(const char* message, const std::string& name) {
  return starts_with(message, "'" + name + "' cannot be loaded without loss: ") ||
         std::strcmp(message, ("'" + name + "' is not an Orlavex file.").c_str()) == 0 ||
         std::strcmp(message, "Not enough memory.") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = scratch_folder() + "/in.mnu";
  const std::string first = scratch_folder() + "/first.mnu";
  const std::string second = scratch_folder() + "/second.mnu";
  put_file(input, data, size);

  if (const char* message = read_menu_file(input.c_str())) {
    if (!is_refusal(message, input)) {
      std::fprintf(stderr, "unexpected refusal: %s\n", message);
      std::abort();
    }
    menu_table_free();
    return 0;
  }
  if (const char* message = write_menu_file(first.c_str())) {
    std::fprintf(stderr, "accepted file does not save: %s\n", message);
    std::abort();
  }
  menu_table_free();
  if (const char* message = read_menu_file(first.c_str())) {
    std::fprintf(stderr, "saved file does not load: %s\n", message);
    std::abort();
  }
  if (const char* message = write_menu_file(second.c_str())) {
    std::fprintf(stderr, "saved file does not save again: %s\n", message);
    std::abort();
  }
  menu_table_free();
  if (get_file(first) != get_file(second)) {
    std::fprintf(stderr, "saving the standard form changed it\n");
    std::abort();
  }
  return 0;
}
