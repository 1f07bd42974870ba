/*
 * Picks the one name that decides, then searches it for either spelling of the codeset.
 */
#include "text/locale_names.h"

#include <cstring>

namespace {

bool is_set(const char* value) { return value != nullptr && value[0] != '\0'; }

bool contains_ignoring_case(const char* text, const char* part) {
  size_t part_length = std::strlen(part);
  for (; *text != '\0'; ++text) {
    size_t i = 0;
    // Setting bit 20h folds 'U' (55h) to 'u' (75h) and leaves '-' and '8' unchanged.
    while (i < part_length && text[i] != '\0' &&
           (text[i] | 0x20) == (part[i] | 0x20)) ++i;
    if (i == part_length) return true;
  }
  return false;
}

}  // namespace

bool locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = is_set(lc_all) ? lc_all : is_set(lc_ctype) ? lc_ctype : lang;
  // lang was taken unchecked, so it may be null or empty.
  if (!is_set(name)) return false;
  return contains_ignoring_case(name, "utf-8") || contains_ignoring_case(name, "utf8");
}
