// Warnings before the first question: what the save and the patch will need,
// checked once the menu file is loaded.
#pragma once

#include "config/backup.h"

// Checks that the menu file may be replaced (it may be written, and its
// folder may take the new file) and that the resident program the menu file
// names is found and may be written, and that the backups asked for may be
// made (backup_refusal). Writes one line on standard error for each problem,
// "kxconfig: warning: NAME: REASON; the save will fail", and changes nothing
// else: the dialogue and the save run as they would.
void warn_before_questions(BackupKind backups);
