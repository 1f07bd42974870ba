// Locale names as the environment gives them, for the screen's glyphs and
// the reports alike: whether the user's terminal takes UTF-8.
#pragma once

// Whether locale names (LC_ALL, LC_CTYPE, LANG: the first one set and not
// empty decides; nullptr for unset) ask for UTF-8. For locales that the
// system cannot load, whose codeset it cannot tell.
bool locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang);
