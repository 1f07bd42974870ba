// One character cell of the text screen, laid out as in video memory.
#pragma once

#include <cstdint>

struct Cell {
  uint8_t character;
  uint8_t attribute;
};
static_assert(sizeof(Cell) == 2, "a cell is two bytes, as in video memory");
