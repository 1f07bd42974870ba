// DOS names as DOS compares them, for the folder drive, a FAT volume's
// directories and the drive letters alike: ASCII letters folded to upper
// case, every other byte (the code page's letters included) as it is.
#pragma once

#include <cstddef>

// c with an ASCII lower-case letter made upper case; any other byte as it is.
inline char dos_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether the NUL-ended names a and b are the same name to DOS.
inline bool dos_same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (dos_upper(*a) != dos_upper(*b)) return false;
  return *a == *b;
}

// A DOS path as a script writes it on the command line, "c:/menu/kx.mnu", in
// the form DOS paths are looked up in: the drive letter upper case, every
// '/' a '\'. Only a path that begins with a drive letter and its colon is
// one (a host path never does here). Returns true with out (size bytes) set
// when text is such a path and holds a '/'; false, out untouched, otherwise.
inline bool dos_path_from_command_line(const char* text, char* out, size_t size) {
  bool letter = (text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z');
  if (!letter || text[1] != ':') return false;
  size_t length = 0;
  bool slash = false;
  for (; text[length]; ++length) slash = slash || text[length] == '/';
  if (!slash || length >= size) return false;
  for (size_t i = 0; i <= length; ++i) out[i] = text[i] == '/' ? '\\' : text[i];
  out[0] = dos_upper(out[0]);
  return true;
}
