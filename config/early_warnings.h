// Warnings before the first question: what the save plan says will fail,
// told once the menu file is loaded.
#pragma once

#include "config/save_plan.h"

// Writes one line on standard error for each problem of the plan: a menu
// file that cannot be replaced or a backup that cannot be made as
// "kxconfig: warning: NAME: REASON; the save will fail", a resident
// program that cannot be patched as "kxconfig: warning: NAME: REASON; the
// resident program will not be configured". Changes nothing else: the
// dialogue and the save run as they would.
void warn_before_questions(const SavePlan& plan);
