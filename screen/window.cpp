// Text windows: a fixed table of slots, each window with its own cell buffer,
// drawn onto the screen only through the cell output layer.
#include "screen/window.h"

#include <cstring>

#include "os/file_services.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"

WindowTable window_table = {};

const BorderStyle BORDER_STYLES[4] = {
    {0xC9, 0xBB, 0xBC, 0xC8, 0xCD, 0xBA},  // 1: double lines
    {0xD5, 0xB8, 0xBE, 0xD4, 0xCD, 0xB3},  // 2: double horizontal, single vertical
    {0xD6, 0xB7, 0xBD, 0xD3, 0xC4, 0xBA},  // 3: single horizontal, double vertical
    {0xDA, 0xBF, 0xD9, 0xC0, 0xC4, 0xB3},  // 4: single lines
};

namespace {

// Largest position or size a window's signed byte fields can hold.
constexpr int WINDOW_LIMIT = 127;

// screen_write_text builds its cells in a buffer of this many.
constexpr int SCREEN_TEXT_LIMIT = 100;

// Draws one horizontal edge of a border into window row `row`: corners at
// both ends, the horizontal line in the window's attribute between them. In a
// window one column wide both corners fall on the same cell and the right one
// stays.
void draw_edge(Window* window, int row, uint8_t left_corner, uint8_t right_corner,
               uint8_t horizontal) {
  Cell* line = window->cells + row * window->width;
  int width = window->width;
  line[0].character = left_corner;
  for (int c = 1; c <= width - 2; ++c) line[c] = Cell{horizontal, window->attr};
  line[width - 1].character = right_corner;
}

}  // namespace

Window* window_get(int handle) {
  if (handle < 0 || handle >= MAX_WINDOWS) return nullptr;
  Window* window = &window_table.slots[handle];
  return window->in_use ? window : nullptr;
}

int window_open(int top, int left, int height, int width, const char* title, int flags, int attr) {
  if (top < 0 || top > WINDOW_LIMIT || left < 0 || left > WINDOW_LIMIT) return -1;
  if (height < 1 || height > WINDOW_LIMIT || width < 1 || width > WINDOW_LIMIT) return -1;

  int handle = 0;
  while (handle < MAX_WINDOWS && window_table.slots[handle].in_use) ++handle;
  if (handle == MAX_WINDOWS) return -1;

  Cell* cells = static_cast<Cell*>(os_alloc(static_cast<size_t>(height) * width * sizeof(Cell)));
  if (cells == nullptr) return -1;
  char* title_copy = nullptr;
  if (title != nullptr) {
    size_t size = std::strlen(title) + 1;
    title_copy = static_cast<char*>(os_alloc(size));
    if (title_copy == nullptr) {
      os_free(cells);
      return -1;
    }
    std::memcpy(title_copy, title, size);
  }

  Window* window = &window_table.slots[handle];
  window->in_use = 1;
  window->top = static_cast<int8_t>(top);
  window->left = static_cast<int8_t>(left);
  window->height = static_cast<int8_t>(height);
  window->width = static_cast<int8_t>(width);
  window->flags = static_cast<uint8_t>(flags);
  window->attr = static_cast<uint8_t>(attr);
  window->title = title_copy;
  window->cells = cells;

  if (window->flags & WINDOW_CLEAR) {
    // A direct window is shown by its frame drawing already.
    window_draw_frame(handle);
    if (!(window->flags & WINDOW_DIRECT)) window_show(handle);
  } else {
    screen_read_rect(cells, window->top, window->left, window->height, window->width);
  }
  return handle;
}

int window_show(int handle) {
  Window* window = window_get(handle);
  if (window == nullptr) return -1;
  screen_write_rect(window->cells, window->top, window->left, window->height, window->width);
  return 0;
}

int window_draw_frame(int handle) {
  Window* window = window_get(handle);
  if (window == nullptr) return -1;
  int height = window->height;
  int width = window->width;
  for (int i = 0; i < height * width; ++i) window->cells[i] = Cell{' ', window->attr};

  int style = window->flags & WINDOW_BORDER_MASK;
  if (style >= 1 && style <= 4) {
    const BorderStyle& s = BORDER_STYLES[style - 1];
    draw_edge(window, 0, s.top_left, s.top_right, s.horizontal);
    for (int r = 1; r <= height - 2; ++r) {
      window->cells[r * width].character = s.vertical;
      window->cells[r * width + width - 1].character = s.vertical;
    }
    // The bottom edge comes last, so a one-row window shows it.
    draw_edge(window, height - 1, s.bottom_left, s.bottom_right, s.horizontal);
  }

  if (window->title != nullptr) {
    int length = static_cast<int>(std::strlen(window->title));
    if (length <= width) {
      Cell* line = window->cells + (width - length) / 2;
      for (int i = 0; i < length; ++i) line[i].character = static_cast<uint8_t>(window->title[i]);
    }
  }

  if (window->flags & WINDOW_DIRECT) window_show(handle);
  return 0;
}

int window_print(int handle, int row, int col, const char* text) {
  Window* window = window_get(handle);
  if (window == nullptr) return -1;
  if (row < 0 || row >= window->height || col < 0 || col >= window->width) return -1;

  int length = static_cast<int>(strnlen(text, static_cast<size_t>(window->width - col)));
  Cell* line = window->cells + row * window->width + col;
  for (int i = 0; i < length; ++i) line[i] = Cell{static_cast<uint8_t>(text[i]), window->attr};

  if (window->flags & WINDOW_DIRECT) {
    screen_state.text_attr = window->attr;
    // A window row can be wider than one screen text; it goes in pieces.
    char piece[SCREEN_TEXT_LIMIT + 1];
    for (int done = 0; done < length; done += SCREEN_TEXT_LIMIT) {
      int count = length - done < SCREEN_TEXT_LIMIT ? length - done : SCREEN_TEXT_LIMIT;
      std::memcpy(piece, text + done, static_cast<size_t>(count));
      piece[count] = '\0';
      screen_write_text(static_cast<int16_t>(window->top + row),
                        static_cast<int16_t>(window->left + col + done), piece);
    }
  }
  return 0;
}

int window_set_attr(int handle, int attr) {
  Window* window = window_get(handle);
  if (window == nullptr) return -1;
  window->attr = static_cast<uint8_t>(attr);
  return 0;
}

int window_set_cursor(int handle, int row, int col) {
  Window* window = window_get(handle);
  if (window == nullptr) return -1;
  screen_set_cursor(static_cast<int16_t>(window->top + row), static_cast<int16_t>(window->left + col));
  return 0;
}

int open_main_window(int flags) {
  return window_open(0, 0, screen_state.rows, screen_state.columns, "", flags, 7);
}
