// The program's copy of the resident menu program's configuration block.
// Its initial content is what a save writes for every option left unanswered.
#include "resident/resident_config.h"

ResidentConfig resident_config = {
    .signature = "Qov10",
    .maker_line = "Velmora Dynamics 1988",
    .menu_path = {},
    .allow_mouse_outside = 1,
    .updown_damping = 2,
    .leftright_damping = 4,
    .keep_last_pick = 0,
    .reserved = {},
};

// The signature field must stay the text the patcher searches for.
static_assert(sizeof(RESIDENT_SIGNATURE) == sizeof(ResidentConfig::signature));
