// The warnings before the first question, read from the save plan.
#include "config/early_warnings.h"

#include "config/dialogue.h"
#include "menu/menu_file.h"
#include "os/messages.h"

void warn_before_questions(const SavePlan& plan) {
  if (!plan.menu_ok) {
    // With menu_folder set, menu_subject holds the folder, so the menu file has to be named
    // separately.
    if (plan.menu_folder)
      warn("warning: %s: its folder %s may not be written: %s; the save will fail", menu_file_name,
           plan.menu_subject, plan.menu_reason);
    else
      warn("warning: %s: %s; the save will fail", plan.menu_subject, plan.menu_reason);
  }
  // Worded more mildly because save_and_configure saves the menu file before it patches.
  if (!plan.patch_ok)
    warn("warning: %s: %s; the resident program will not be configured", resident_path_shown(),
         plan.resident_reason);
  // Backups are made before the save, and one that fails ends the run there.
  if (!plan.backups_ok) warn("warning: %s: %s; the save will fail", plan.backup_subject, plan.backup_reason);
}
