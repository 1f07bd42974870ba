// The save plan: the checks that the save, the patch and the backups will
// meet, made once, in the order the save meets them.
#include "config/save_plan.h"

#include <cerrno>
#include <climits>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "config/dialogue.h"
#include "config/run.h"
#include "drive/drive_file.h"
#include "drive/drive_map.h"
#include "menu/menu_file.h"
#include "os/file_services.h"
#include "os/replace_file.h"

namespace {

template <size_t N>
void put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text ? text : "");
}

const char* drive_reason() { return *drive_last_reason() ? drive_last_reason() : std::strerror(errno); }

// The menu file: replaced inside its image (the entry still the one loaded,
// writable, with room for the new content), or beside it on the host (a
// file the user may write in a folder that takes a new file).
void plan_menu_file(SavePlan* plan) {
  const FileRecord& menu = run_files.menu;
  plan->menu_ok = true;
  plan->menu_folder = false;
  put(plan->menu_subject, menu.path);
  // An image that another program holds (an emulator running from it) is
  // written by neither the save nor the patch: the save stops first.
  for (const FileRecord* record : {&run_files.menu, &run_files.resident}) {
    const char* reason;
    if (record->found && record->in_image && drive_image_held_elsewhere(record->drive, &reason)) {
      plan->menu_ok = false;
      put(plan->menu_subject, drive_setting(record->drive));
      put(plan->menu_reason, reason);
      std::snprintf(plan->menu_line, sizeof plan->menu_line, "Unable to write menu file: %s", menu.path);
      return;
    }
  }
  if (menu.in_image) {
    static DriveFile file;
    if (drive_open_record(menu, true, &file) != 0) {
      bool changed = errno == ESTALE;
      plan->menu_ok = false;
      put(plan->menu_reason, drive_reason());
      if (changed)
        std::snprintf(plan->menu_line, sizeof plan->menu_line, "Unable to write menu file: %s", menu.path);
      else
        put(plan->menu_line, "Unable to create new menu file.");
      return;
    }
    drive_close(&file);
    if (const char* full = file_record_room(menu, menu_file_size())) {
      plan->menu_ok = false;
      put(plan->menu_reason, full);
      std::snprintf(plan->menu_line, sizeof plan->menu_line, "Unable to write menu file: %s", menu.path);
    }
    return;
  }
  static ReplaceFile check;
  bool folder_refused = false;
  if (replace_file_check(menu.path, &check, &folder_refused) == 0) return;
  plan->menu_ok = false;
  put(plan->menu_reason, std::strerror(errno));
  put(plan->menu_line, "Unable to create new menu file.");
  if (folder_refused) {
    plan->menu_folder = true;
    static char folder[PATH_MAX];
    put(plan->menu_subject, os_realpath(check.folder, folder) ? folder : check.folder);
  }
}

// Why the block that report read cannot be patched, or nullptr.
const char* block_refusal(const ResidentReport& report) {
  const BlockRead& block = report.block;
  if (!report.block_found) {
    switch (block.status) {
      case BLOCK_NOT_REGULAR: return block.error_number == EISDIR ? std::strerror(EISDIR) : "not a regular file";
      case BLOCK_NO_SIGNATURE: return "no configuration block found";
      default: return block_unread_reason(block);
    }
  }
  if (!block.writable) return *block.refusal ? block.refusal : std::strerror(EACCES);
  return nullptr;
}

void plan_resident_program(SavePlan* plan) {
  const FileRecord& resident = run_files.resident;
  inspect_resident_program(resident, &plan->resident);
  plan->patch_ok = false;
  if (!resident.found)
    put(plan->resident_reason, resident.detail);
  else if (resident_is_menu_file())
    put(plan->resident_reason, "the menu file itself");
  else if (const char* refusal = block_refusal(plan->resident))
    put(plan->resident_reason, refusal);
  else
    plan->patch_ok = true;
}

// Why a backup cannot take name, or nullptr: a link there (never followed),
// or a name the user may not write, or whose folder takes no new file.
const char* backup_name_refusal(const char* name) {
  FileStatus info;
  if (os_lstat(name, &info) == 0 && info.kind == FILE_KIND_LINK) return "a symbolic link, which a backup does not follow";
  static ReplaceFile check;
  bool folder_refused = false;
  if (replace_file_check(name, &check, &folder_refused) == 0) return nullptr;
  return std::strerror(errno);
}

void plan_backup_names(SavePlan* plan) {
  plan->backups_ok = true;
  plan->menu_backup[0] = plan->resident_backup[0] = '\0';
  if (plan->backups == BACKUP_NONE) return;
  const char* refusal = nullptr;
  const char* refused_name = nullptr;
  if (plan_backups(plan->backups, plan->menu_backup, plan->resident_backup, sizeof plan->menu_backup, &refusal,
                   &refused_name) != 0) {
    plan->backups_ok = false;
    put(plan->backup_subject, menu_file_name);
    put(plan->backup_reason, std::strerror(errno));
    return;
  }
  if (refusal) {
    plan->backups_ok = false;
    put(plan->backup_subject, refused_name);
    put(plan->backup_reason, refusal);
    return;
  }
  for (const char* name : {plan->menu_backup, plan->resident_backup}) {
    if (!*name) continue;
    if (const char* reason = backup_name_refusal(name)) {
      plan->backups_ok = false;
      put(plan->backup_subject, name);
      put(plan->backup_reason, reason);
      plan->menu_backup[0] = plan->resident_backup[0] = '\0';
      return;
    }
  }
}

}  // namespace

void make_save_plan(BackupKind kind, SavePlan* plan) {
  plan->backups = kind;
  plan_menu_file(plan);
  plan_resident_program(plan);
  plan_backup_names(plan);
}
