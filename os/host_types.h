// The host's integer types for sizes and offsets of files (off_t, 64 bits
// on every host the program is built for; ssize_t, a count or -1), and the
// errno values the program names.
#pragma once

#include <cerrno>
#include <sys/types.h>

// The errno values the program names that a host's C library may lack
// (mingw-w64's msvcrt has no ESTALE); the values are Linux's.
#ifndef ESTALE
#define ESTALE 116
#endif

static_assert(sizeof(off_t) == 8, "file offsets must have 64 bits");
