// The color chart: every attribute value 0 to 127 printed in its own
// attribute into the main window, so the user sees what each number looks
// like before typing it.
#include "config/color_chart.h"

#include "screen/window.h"

namespace {

constexpr int MAIN_WINDOW = 0;
constexpr int PLAIN_ATTR = 7;
constexpr int CHART_VALUES = 128;
constexpr int CHART_TOP = 4;    // row of values 0 to 15
constexpr int CHART_LEFT = 8;   // column of each grid row's first value
constexpr int CHART_CELL = 4;   // columns per value
constexpr int CHART_PER_ROW = 16;

}  // namespace

// Draws the heading and the grid into window 0 and shows the whole window, so
// that the title printed earlier appears with it. Window 0 ends in attribute
// 7. Results of the window calls are not needed: without a main window
// nothing is drawn. Returns 0.
int show_color_chart() {
  window_set_attr(MAIN_WINDOW, PLAIN_ATTR);
  window_print(MAIN_WINDOW, 3, 35, "Color Chart");
  for (int a = 0; a < CHART_VALUES; ++a) {
    // The value right-aligned in four columns, as "%4d" prints it.
    char number[CHART_CELL + 1] = "    ";
    int rest = a, place = CHART_CELL;
    do number[--place] = static_cast<char>('0' + rest % 10);
    while ((rest /= 10) > 0);
    window_set_attr(MAIN_WINDOW, a);
    window_print(MAIN_WINDOW, CHART_TOP + a / CHART_PER_ROW, CHART_LEFT + CHART_CELL * (a % CHART_PER_ROW),
                 number);
  }
  window_set_attr(MAIN_WINDOW, PLAIN_ATTR);
  window_show(MAIN_WINDOW);
  return 0;
}
