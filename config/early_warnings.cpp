// The warnings before the first question: a menu file that cannot be
// replaced, a resident program that is not there, is the menu file itself or
// may not be written, and backups that cannot be made.
#include "config/early_warnings.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "config/backup.h"
#include "config/dialogue.h"
#include "config/run.h"
#include "drive/drive_file.h"
#include "menu/menu_file.h"
#include "menu/menu_run.h"
#include "os/file_services.h"
#include "os/messages.h"
#include "os/replace_file.h"

namespace {

// A file inside an image drive: whether it opens for writing (the image's
// own permissions and the DOS read-only attribute decide). Returns true
// when a warning was given.
bool warn_if_image_file_refuses(const FileRecord& record, const char* shown) {
  static DriveFile file;
  if (drive_open_record(record, true, &file) == 0) {
    drive_close(&file);
    return false;
  }
  warn("warning: %s: %s; the save will fail", shown,
       *drive_last_reason() ? drive_last_reason() : std::strerror(errno));
  return true;
}

void warn_about_menu_file() {
  static ReplaceFile check;
  bool folder_refused = false;
  if (run_files.menu.in_image) {
    warn_if_image_file_refuses(run_files.menu, menu_file_name);
  } else if (replace_file_check(menu_file_name, &check, &folder_refused) != 0) {
    if (folder_refused) {
      int refusal = errno;
      static char folder[PATH_MAX];
      const char* shown = os_realpath(check.folder, folder) ? folder : check.folder;
      warn("warning: %s: its folder %s may not be written: %s; the save will fail", menu_file_name, shown,
           std::strerror(refusal));
    }
    else
      warn("warning: %s: %s; the save will fail", menu_file_name, std::strerror(errno));
  }
}

void warn_about_resident_program() {
  const FileRecord& found = run_files.resident;
  if (!found.found) {
    warn("warning: %s: %s; the save will fail", resident_path_shown(), found.detail);
    return;
  }
  // The patch never writes into the menu file (save_and_configure).
  if (resident_is_menu_file()) {
    warn("warning: %s: the menu file itself; the save will fail", resident_path_shown());
    return;
  }
  if (found.in_image) {
    warn_if_image_file_refuses(found, resident_path_shown());
    return;
  }
  struct stat info;
  if (os_stat(found.path, &info) != 0) {
    warn("warning: %s: %s; the save will fail", resident_path_shown(), std::strerror(errno));
  } else if (!S_ISREG(info.st_mode)) {
    warn("warning: %s: %s; the save will fail", resident_path_shown(),
         S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  } else if (os_access(found.path, W_OK) != 0) {
    warn("warning: %s: %s; the save will fail", resident_path_shown(), std::strerror(errno));
  }
}

}  // namespace

void warn_before_questions(BackupKind backups) {
  warn_about_menu_file();
  warn_about_resident_program();
  const char* name = nullptr;
  if (const char* reason = backup_refusal(backups, &name)) warn("warning: %s: %s; the save will fail", name, reason);
}
