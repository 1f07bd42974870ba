// The host's integer types for sizes and offsets of files: off_t (64 bits
// on every host the program is built for) and ssize_t (a count or -1).
#pragma once

#include <sys/types.h>

static_assert(sizeof(off_t) == 8, "file offsets must have 64 bits");
