// DOS names as DOS compares them, for the folder drive, a FAT volume's
// directories and the drive letters alike: ASCII letters folded to upper
// case, every other byte (the code page's letters included) as it is.
#pragma once

// c with an ASCII lower-case letter made upper case; any other byte as it is.
inline char dos_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether the NUL-ended names a and b are the same name to DOS.
inline bool dos_same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (dos_upper(*a) != dos_upper(*b)) return false;
  return *a == *b;
}
