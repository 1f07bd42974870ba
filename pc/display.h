// What the emulated display shows: the view that the machine hands to the
// terminal mirror and writes into the screen dump. Internal to pc/ (and its
// tests).
#pragma once

#include "mirror/display_view.h"

// The display as it stands now: page 0 of the current mode, its size, the
// cursor (past the last cell it shows none). Switches the machine on as a
// VGA in mode 3 if nothing has yet.
DisplayView pc_display_view();
