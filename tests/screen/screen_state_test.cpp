// Detection of the display: every outcome of screen_init, chosen through the
// same variables a user sets, with the tick count the calibration sees.
#include <gtest/gtest.h>

#include <string>

#include "pc/testing.h"
#include "screen/screen_state.h"

namespace {

// The calibration's two readings: t1, then t1 + elapsed.
uint32_t tick_t1;
int32_t tick_elapsed;
int tick_readings;
uint32_t scripted_ticks() {
  return tick_t1 + static_cast<uint32_t>(tick_readings++ == 0 ? 0 : tick_elapsed);
}

constexpr int NO_MODEL = -1;  // keep the adapter's own model byte
constexpr int SCREEN_ATTR = 0x1F;  // put under the cursor before detection

struct Case {
  const char* adapter;
  const char* mode;
  const char* rows;
  int model;             // model byte to set, or NO_MODEL
  uint32_t t1;
  int32_t elapsed;       // ticks the calibration loop takes
  // What detection must find:
  uint8_t output_method;
  uint8_t retrace_wait;
  uint16_t retrace_chunk;
  uint16_t video_segment;
  uint16_t rows_found;
  uint16_t columns;
  uint8_t video_mode;
  uint8_t text_attr;
  uint16_t cursor_shape;
  bool calibrated;       // the tick count was read
  bool model_read;       // the model byte was read
};

const uint8_t D = OUTPUT_DIRECT;
const uint8_t B = OUTPUT_BIOS;

const Case CASES[] = {
    // adapter mode rows model t1 e | method wait chunk segment rows cols mode attr shape calib model
    // Text modes, EGA/VGA BIOS answering the font call.
    {"vga", "3", "25", NO_MODEL, 0, 0, D, 0, 500, 0xB800, 25, 80, 3, 0x1F, 0x0607, false, true},
    {"vga", "3", "50", NO_MODEL, 0, 0, D, 0, 500, 0xB800, 50, 80, 3, 0x1F, 0x0607, false, true},
    {"ega", "3", "43", NO_MODEL, 0, 0, D, 0, 500, 0xB800, 43, 80, 3, 0x1F, 0x0607, false, true},
    {"ega", "0", "25", NO_MODEL, 0, 0, D, 0, 500, 0xB800, 25, 40, 0, 0x1F, 0x0607, false, true},
    {"vga", "0x83", "43", NO_MODEL, 0, 0, D, 0, 500, 0xB800, 43, 80, 3, 0x1F, 0x0607, false, true},
    // Text modes without the font call: the model byte decides.
    {"mcga", "3", nullptr, NO_MODEL, 0, 0, D, 0, 500, 0xB800, 25, 80, 3, 0x1F, 0x0607, false, true},
    {"cga", "2", nullptr, 0xFA, 0, 0, D, 0, 500, 0xB800, 25, 80, 2, 0x1F, 0x0607, false, true},
    {"cga", "3", nullptr, NO_MODEL, 100, 0, D, 1, 1000, 0xB800, 25, 80, 3, 0x1F, 0x0607, true, true},
    {"cga", "3", nullptr, NO_MODEL, 100, 6, D, 1, 1000, 0xB800, 25, 80, 3, 0x1F, 0x0607, true, true},
    {"cga", "3", nullptr, NO_MODEL, 100, 7, D, 1, 500, 0xB800, 25, 80, 3, 0x1F, 0x0607, true, true},
    {"cga", "1", nullptr, NO_MODEL, 100, 40, D, 1, 500, 0xB800, 25, 40, 1, 0x1F, 0x0607, true, true},
    {"cga", "0x83", nullptr, NO_MODEL, 100, 1, D, 1, 1000, 0xB800, 25, 80, 3, 0x1F, 0x0607, true, true},
    // The count wraps at midnight, or goes backwards: e < 0, the chunk stays 500.
    {"cga", "3", nullptr, NO_MODEL, 1573038, 2 - 1573038, D, 1, 500, 0xB800, 25, 80, 3, 0x1F, 0x0607, true, true},
    {"cga", "3", nullptr, NO_MODEL, 100, -1, D, 1, 500, 0xB800, 25, 80, 3, 0x1F, 0x0607, true, true},
    // Mode 7, on any adapter that has it.
    {"mda", nullptr, nullptr, NO_MODEL, 0, 0, D, 0, 500, 0xB000, 25, 80, 7, 0x1F, 0x0B0C, false, false},
    {"vga", "7", "50", NO_MODEL, 0, 0, D, 0, 500, 0xB000, 50, 80, 7, 0x1F, 0x0607, false, false},
    {"mda", "0x87", nullptr, NO_MODEL, 0, 0, D, 0, 500, 0xB000, 25, 80, 7, 0x1F, 0x0B0C, false, false},
    // Modes that are not text modes: through the BIOS, text_attr stays 07h.
    {"ega", "0x0F", nullptr, 0xFA, 0, 0, B, 0, 500, 0xB800, 25, 80, 0x0F, 0x07, 0x0607, false, false},
    {"ega", "0x10", nullptr, NO_MODEL, 0, 0, B, 0, 500, 0xB800, 25, 80, 0x10, 0x07, 0x0607, false, true},
    {"vga", "0x13", nullptr, NO_MODEL, 0, 0, B, 0, 500, 0xB800, 25, 40, 0x13, 0x07, 0x0607, false, true},
    {"mcga", "0x11", nullptr, NO_MODEL, 0, 0, B, 0, 500, 0xB800, 25, 80, 0x11, 0x07, 0x0607, false, true},
    {"cga", "4", nullptr, NO_MODEL, 100, 3, B, 1, 1000, 0xB800, 25, 40, 4, 0x07, 0x0607, true, true},
    {"cga", "6", nullptr, NO_MODEL, 100, 9, B, 1, 500, 0xB800, 25, 80, 6, 0x07, 0x0607, true, true},
    {"cga", "0x86", nullptr, 0xFA, 0, 0, B, 0, 500, 0xB800, 25, 80, 6, 0x07, 0x0607, false, true},
};

TEST(ScreenInit, EveryOutcomeOfDetection) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(std::string(c.adapter) + " mode " + (c.mode ? c.mode : "-") + " rows " + (c.rows ? c.rows : "-") +
                 " model " + std::to_string(c.model) + " ticks " + std::to_string(c.t1) + "+" +
                 std::to_string(c.elapsed));
    ASSERT_EQ(pc_test_reset_from(c.adapter, c.mode, c.rows), nullptr);
    if (c.model != NO_MODEL) pc_test_set_model_byte(static_cast<uint8_t>(c.model));
    int last_row = pc_test_cursor_row();
    pc_test_set_cell(last_row, 0, ' ', SCREEN_ATTR);
    tick_t1 = c.t1;
    tick_elapsed = c.elapsed;
    tick_readings = 0;
    pc_test_set_tick_source(scripted_ticks);
    pc_test_clear_record();
    screen_state = ScreenState{};

    screen_init();

    EXPECT_EQ(screen_state.output_method, c.output_method);
    EXPECT_EQ(screen_state.retrace_wait, c.retrace_wait);
    EXPECT_EQ(screen_state.retrace_chunk, c.retrace_chunk);
    EXPECT_EQ(screen_state.video_segment, c.video_segment);
    EXPECT_EQ(screen_state.rows, c.rows_found);
    EXPECT_EQ(screen_state.columns, c.columns);
    EXPECT_EQ(screen_state.video_mode, c.video_mode);
    EXPECT_EQ(screen_state.text_attr, c.text_attr);
    EXPECT_EQ(screen_state.saved_cursor_shape, c.cursor_shape);
    EXPECT_EQ(tick_readings, c.calibrated ? 2 : 0);
    EXPECT_EQ(pc_test_model_byte_reads() > 0, c.model_read);
    EXPECT_TRUE(pc_test_writes().empty()) << "detection changes nothing on the display";
    EXPECT_EQ(pc_test_cursor_row(), last_row);
  }
}

}  // namespace
