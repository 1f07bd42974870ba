// What a save would do, computed once from the run's two file records
// (config/run.h): whether the menu file can be replaced, whether the
// resident program can be patched, and which backups would be made, each
// with the reason when not. The warnings before the first question, the
// summary before the save question, --dry-run and the save's own order all
// read this one plan, so that what they tell is what the save does.
#pragma once

#include "config/backup.h"
#include "drive/dos_path.h"
#include "report/settings_report.h"

constexpr int PLAN_REASON_SIZE = DOS_DETAIL_SIZE;  // a lookup's detail fits whole

struct SavePlan {
  BackupKind backups;

  // The menu file: menu_line is the line the save would end with on
  // standard output when it fails; menu_subject the name its reason is
  // about (the menu file, or its folder when menu_folder is set).
  bool menu_ok;
  char menu_line[BACKUP_NAME_SIZE + 32];
  bool menu_folder;
  char menu_subject[BACKUP_NAME_SIZE];
  char menu_reason[PLAN_REASON_SIZE];

  // The resident program: its block as read, and why it cannot be patched.
  bool patch_ok;
  ResidentReport resident;
  char resident_reason[PLAN_REASON_SIZE];

  // The backups (only with a kind other than BACKUP_NONE): their names (the
  // resident program's empty when it is not backed up), or the name that
  // cannot be made and why.
  bool backups_ok;
  char menu_backup[BACKUP_NAME_SIZE];
  char resident_backup[BACKUP_NAME_SIZE];
  char backup_subject[BACKUP_NAME_SIZE];
  char backup_reason[PLAN_REASON_SIZE];
};

// Computes the plan for a save of the loaded menu file with backups of
// kind. Reads files only. The plan stays valid until the next call.
void make_save_plan(BackupKind kind, SavePlan* plan);
