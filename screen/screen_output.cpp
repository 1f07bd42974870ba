// Cell output: the lowest layer of the window library. Every write goes one
// of three ways, as screen_state says: a block copy into video memory, the
// same cut into chunks that each land inside one vertical retrace (so that a
// CGA shows no snow), or one cell at a time through the video BIOS in modes
// that keep no cells in video memory.
#include "screen/screen_output.h"

#include "pc/platform.h"
#include "screen/screen_state.h"

namespace {

constexpr uint16_t STATUS_PORT = 0x3DA;
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;
constexpr uint16_t CURSOR_HIDDEN = 0x2000;
constexpr int TEXT_CELLS = 100;

// Bytes of page 0: reads and writes stop at its last cell, so that no
// rectangle or text running off the screen reaches memory beyond it.
int32_t page_bytes() { return static_cast<int32_t>(screen_state.rows) * screen_state.columns * 2; }

int32_t cell_offset(int32_t row, int32_t col) { return (row * screen_state.columns + col) * 2; }

// Cuts [offset, offset + count) to page 0. Returns the bytes left, 0 when
// nothing of the run lies on page 0 from its start.
int32_t clip_to_page(int32_t offset, int32_t count) {
  if (offset < 0 || count <= 0 || offset >= page_bytes()) return 0;
  return count < page_bytes() - offset ? count : page_bytes() - offset;
}

void cursor_set_shape(uint16_t shape) {
  Registers regs;
  regs.set_ah(0x01);
  regs.cx = shape;
  platform_int10(regs);
}

void cursor_hide() { cursor_set_shape(CURSOR_HIDDEN); }

void cursor_restore() { cursor_set_shape(screen_state.saved_cursor_shape); }

// Writes count cells through the BIOS from (row, col) on, moving the cursor
// onto each; the column simply goes on past the last column, where the
// BIOS's cell lies on the next row. The cursor stays on the last cell.
void bios_write_cells(int16_t row, int16_t col, const Cell* cells, int32_t count) {
  for (int32_t i = 0; i < count; ++i, ++col) {
    // Past page 0's last cell, or past what DH and DL can carry: stop.
    if (row < 0 || col < 0 || col > 0xFF || cell_offset(row, col) >= page_bytes()) return;
    screen_set_cursor(row, col);
    Registers regs;
    regs.set_ah(0x09);
    regs.set_al(cells[i].character);
    regs.set_bl(cells[i].attribute);
    regs.set_bh(0);
    regs.cx = 1;
    platform_int10(regs);
  }
}

// Copies one chunk inside one vertical retrace: a retrace already under way
// must end first, then interrupts are held off from just before the next
// one begins until the chunk is in.
void retrace_copy(int32_t offset, const uint8_t* source, int32_t count) {
  while (platform_inport(STATUS_PORT) & STATUS_VERTICAL_RETRACE) {
  }
  platform_disable_interrupts();
  while (!(platform_inport(STATUS_PORT) & STATUS_VERTICAL_RETRACE)) {
  }
  platform_poke_bytes(screen_state.video_segment, static_cast<uint16_t>(offset), source, static_cast<uint32_t>(count));
  platform_enable_interrupts();
}

// Copies count bytes into video memory at offset, in retrace chunks while
// retrace_wait is set; whatever lies past page 0 is left out.
void video_write(int32_t offset, const uint8_t* source, int32_t count) {
  count = clip_to_page(offset, count);
  if (count == 0) return;
  if (!screen_state.retrace_wait) {
    platform_poke_bytes(screen_state.video_segment, static_cast<uint16_t>(offset), source,
                        static_cast<uint32_t>(count));
    return;
  }
  int32_t chunk = screen_state.retrace_chunk;
  while (count > 0) {
    retrace_copy(offset, source, count < chunk ? count : chunk);
    offset += chunk;
    source += chunk;
    count -= chunk;
  }
}

// Copies count bytes out of video memory at offset; never waits.
void video_read(uint8_t* target, int32_t offset, int32_t count) {
  count = clip_to_page(offset, count);
  for (int32_t i = 0; i < count; ++i)
    target[i] = platform_peek(screen_state.video_segment, static_cast<uint16_t>(offset + i));
}

}  // namespace

void screen_read_rect(Cell* cells, int16_t row, int16_t col, int16_t height, int16_t width) {
  if (height <= 0 || width <= 0) return;
  uint8_t* target = reinterpret_cast<uint8_t*>(cells);
  if (width == static_cast<int32_t>(screen_state.columns)) {
    video_read(target, cell_offset(row, col), int32_t{height} * width * 2);
    return;
  }
  for (int32_t i = 0; i < height; ++i)
    video_read(target + i * width * 2, cell_offset(row + i, col), int32_t{width} * 2);
}

void screen_write_rect(const Cell* cells, int16_t row, int16_t col, int16_t height, int16_t width) {
  if (screen_state.output_method == OUTPUT_BIOS) {
    cursor_hide();
    for (int32_t i = 0; i < height && width > 0; ++i)
      bios_write_cells(static_cast<int16_t>(row + i), col, cells + i * width, width);
    cursor_restore();
    return;
  }
  if (height <= 0 || width <= 0) return;
  const uint8_t* source = reinterpret_cast<const uint8_t*>(cells);
  if (width == static_cast<int32_t>(screen_state.columns)) {
    video_write(cell_offset(row, col), source, int32_t{height} * width * 2);
    return;
  }
  for (int32_t i = 0; i < height; ++i)
    video_write(cell_offset(row + i, col), source + i * width * 2, int32_t{width} * 2);
}

void screen_write_text(int16_t row, int16_t col, const char* text) {
  Cell cells[TEXT_CELLS];
  int32_t n = 0;
  // A longer text is cut at the buffer's 100 cells.
  while (n < TEXT_CELLS && text[n] != '\0') {
    cells[n].character = static_cast<uint8_t>(text[n]);
    cells[n].attribute = screen_state.text_attr;
    ++n;
  }
  if (screen_state.output_method == OUTPUT_BIOS) {
    cursor_hide();
    bios_write_cells(row, col, cells, n);
    cursor_restore();
    return;
  }
  video_write(cell_offset(row, col), reinterpret_cast<const uint8_t*>(cells), n * 2);
}

void screen_set_cursor(int16_t row, int16_t col) {
  Registers regs;
  regs.set_ah(0x02);
  regs.set_bh(0);
  regs.set_dh(static_cast<uint8_t>(row));
  regs.set_dl(static_cast<uint8_t>(col));
  platform_int10(regs);
}
