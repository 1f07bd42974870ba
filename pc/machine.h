// The emulated PC as a whole: which PC it is, and its display's mirror on
// the user's terminal. config/ starts it and asks for refreshes; screen/
// never sees this header.
#pragma once

// Chooses the PC from the KXCONFIG_ environment variables and switches it
// on. Returns nullptr, or a message naming the variable and the values it
// accepts (the caller ends the run with it; nothing has been written).
const char* pc_machine_start();

// Brings the user's terminal up to date with the emulated display: called
// before the program writes to standard output, before it waits for input,
// and when it ends. Does nothing when the display is not mirrored.
void pc_display_refresh();
