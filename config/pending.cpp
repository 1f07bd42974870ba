// Placeholders for operations whose subsystems are still being written; each
// real definition overrides its weak one here. This file goes away once all
// of them have arrived.
#include "config/color_chart.h"
#include "config/patcher.h"
#include "config/resident_config.h"
#include "pc/machine.h"
#include "screen/screen_state.h"
#include "screen/window.h"

#define PENDING __attribute__((weak))

