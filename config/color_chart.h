// The chart of the 128 text attributes, drawn into the main window.
#pragma once

// Prints every attribute value 0 to 127 in its own attribute into window 0,
// with the heading, and shows the window. Returns 0.
int show_color_chart();
