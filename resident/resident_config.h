// The configuration block that the resident menu program carries inside its
// own executable, found there by its signature. The record is the same 130
// bytes in memory and in that file.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int RESIDENT_CONFIG_SIZE = 130;
constexpr char RESIDENT_SIGNATURE[] = "Qov10";  // 5 characters; the match includes its NUL

struct __attribute__((packed)) ResidentConfig {
  char signature[6];            // "Qov10" and its NUL
  char maker_line[22];          // "Velmora Dynamics 1988" and its NUL; never changed
  char menu_path[65];           // the menu file this configuration applies to
  uint8_t allow_mouse_outside;  // 1: mouse movement outside the menu is allowed
  uint8_t updown_damping;
  uint8_t leftright_damping;
  uint8_t keep_last_pick;       // 1: the last picked option is kept on re-activation
  uint8_t reserved[33];         // always zero
};

static_assert(sizeof(ResidentConfig) == RESIDENT_CONFIG_SIZE);
static_assert(offsetof(ResidentConfig, signature) == 0);
static_assert(offsetof(ResidentConfig, maker_line) == 6);
static_assert(offsetof(ResidentConfig, menu_path) == 28);
static_assert(offsetof(ResidentConfig, allow_mouse_outside) == 93);
static_assert(offsetof(ResidentConfig, updown_damping) == 94);
static_assert(offsetof(ResidentConfig, leftright_damping) == 95);
static_assert(offsetof(ResidentConfig, keep_last_pick) == 96);
static_assert(offsetof(ResidentConfig, reserved) == 97);

// The program's copy of the block, with its initial values in the image.
extern ResidentConfig resident_config;
