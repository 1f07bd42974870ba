// What the program knows of the display it runs on, found once at start.
#pragma once

#include <cstdint>

constexpr uint8_t OUTPUT_DIRECT = 1;  // cells are copied into video memory
constexpr uint8_t OUTPUT_BIOS = 2;    // cells are written one at a time through the video BIOS

struct ScreenState {
  uint8_t text_attr = 0x07;           // attribute of text written by screen_write_text
  uint16_t video_segment = 0xB800;    // segment of page 0 of text video memory
  uint8_t output_method = OUTPUT_DIRECT;
  uint16_t rows = 25;
  uint8_t retrace_wait = 1;           // nonzero: copies wait for the vertical retrace
  uint16_t retrace_chunk = 500;       // bytes copied within one retrace
  uint8_t video_mode = 0;
  uint16_t columns = 0;
  uint16_t saved_cursor_shape = 0;    // cursor shape found at start
};

extern ScreenState screen_state;

// Detects the display and fills screen_state. Call once, before any other
// screen or window operation. Cannot fail.
void screen_init();
