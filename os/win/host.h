// The Windows back end's shared pieces: names converted between UTF-8 (the
// program's) and UTF-16 (the system's) at the edge, system errors as errno
// values, times, and the C runtime descriptors that stand for handles.
#pragma once

#include <windows.h>
// windows.h names ReplaceFileW ReplaceFile, which is the program's own.
#undef ReplaceFile

#include <cstddef>

#include "os/file_identity.h"

// A UTF-16 copy of a UTF-8 name, on the heap (nullptr with errno EILSEQ for
// bytes that are not UTF-8, ENOMEM, or ENAMETOOLONG). Given back with
// win_free_wide.
wchar_t* win_wide(const char* name);
void win_free_wide(wchar_t* wide);
// The UTF-8 form of a UTF-16 name into out (size bytes). Returns 0, or -1
// with ENAMETOOLONG or EILSEQ.
int win_narrow(const wchar_t* wide, char* out, size_t size);
// errno for a system error code (GetLastError).
int win_errno(DWORD error);
// Sets errno from GetLastError and returns -1.
int win_fail();
// FILETIME (100 ns since 1601) and the program's FileTime (since 1970).
FileTime win_file_time(const FILETIME& time);
FILETIME win_filetime(const FileTime& time);
// The handle behind descriptor fd, or INVALID_HANDLE_VALUE with EBADF.
HANDLE win_handle(int fd);
// A descriptor for handle, which it then owns; -1 with errno (the handle
// closed) when none is left.
int win_descriptor(HANDLE handle);
// Opens name (UTF-8) with CreateFileW: access, disposition and flags as
// CreateFileW takes them, every sharing mode allowed (so that a file held
// open can still be replaced by name). INVALID_HANDLE_VALUE with errno.
HANDLE win_open(const char* name, DWORD access, DWORD disposition, DWORD flags);
