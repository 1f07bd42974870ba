// Thin, checked wrappers of the host's file and memory services.
//
// config/ and menu/ reach files, folders and the heap only through these
// calls, so that a test build can make any one of them fail on purpose (see
// os/fault.h). What config/ and menu/ do outside them, and why:
//   - standard input and output (stdio): the dialogue's own streams, whose
//     failures are the caller's to see with ferror;
//   - getenv: settings, not files;
//   - the terminal and the screen dump: the mirror's (mirror/) and the
//     emulated PC's (pc/), listed at the end of this header.
// The types are the program's own (os/host_types.h, os/file_identity.h):
// the host's calls stay behind them. Every wrapper keeps the system call's
// contract: -1 (or nullptr) with errno set on failure. Reads and writes are retried on EINTR; nothing else is
// retried or hidden.
#pragma once

#include <cstddef>

#include "os/file_identity.h"
#include "os/host_types.h"

// The longest host path the program handles, with its NUL.
constexpr size_t OS_PATH_MAX = 4096;

// What a name is.
enum FileKind {
  FILE_KIND_REGULAR = 0,
  FILE_KIND_FOLDER,
  FILE_KIND_LINK,   // only from os_lstat: a symbolic link (on Windows a reparse point)
  FILE_KIND_FIFO,
  FILE_KIND_OTHER,  // a device, a socket
};

// A file's status: what it is, which file it is, and its times.
struct FileStatus {
  FileKind kind;
  FileIdentity identity;  // device, index, size and modification time
  FileTime accessed;
};

// What an open is for. Each opens an existing file only and never makes a
// terminal the process's own; the first two never wait for a FIFO's other
// end, the last waits for it, as a stream read to its end (a shell's
// <(...)) needs.
enum OpenIntent {
  OPEN_READ = 0,
  OPEN_READ_WRITE,
  OPEN_READ_STREAM,
};

// Standard input's descriptor, for a caller that reads it as it reads a file.
constexpr int OS_STANDARD_INPUT = 0;

// Opens the existing file path for intent (fault kind "open").
int os_open_file(const char* path, OpenIntent intent);
// Opens path (its links followed) for intent only when it is a regular
// file: the type is looked at before the open, so that a FIFO, a device or
// a socket is never opened (opening one acts on it: a FIFO's blocked writer
// goes on, a tape rewinds, a watchdog starts). The file opened must be the
// one looked at (a name given another file in between is looked at again, a
// few times). Returns the descriptor with *status describing it; or -1 with
// errno (EISDIR for a folder), or OPEN_NOT_REGULAR for anything else that
// is no regular file (*status then describes it). Goes through the fault
// point of an open.
constexpr int OPEN_NOT_REGULAR = -2;
int os_open_regular(const char* path, OpenIntent intent, FileStatus* status);
// read(2), retried on EINTR. Returns the count read, 0 at end of file, or -1.
ssize_t os_read(int fd, void* buffer, size_t count);
// One write(2), retried on EINTR; may report fewer bytes than asked.
ssize_t os_write(int fd, const void* buffer, size_t count);
// Writes all count bytes, going on after short writes (each write(2) is a
// fault point of its own). Returns 0, or -1 with errno (ENOSPC when a write
// reports 0 bytes).
int os_write_all(int fd, const void* buffer, size_t count);
// pread(2) and pwrite(2): at offset, the file position untouched, retried
// on EINTR; like os_read and os_write, one call that may do fewer bytes than
// asked (fault kinds "read" and "write").
ssize_t os_pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t os_pwrite(int fd, const void* buffer, size_t count, off_t offset);
// lseek(2); whence is SEEK_SET, SEEK_CUR or SEEK_END (<cstdio>).
off_t os_seek(int fd, off_t offset, int whence);
// fsync(2): the file's data and size on the disk.
int os_fsync(int fd);
// Sets the open file's access and modification times (fault kind
// "attributes", as the other properties a new file takes from an old one).
int os_set_times(int fd, const FileTime& accessed, const FileTime& modified);
// close(2). The descriptor is released even when a failure is reported.
int os_close(int fd);
// Takes the open file's exclusive lock without waiting (fault kind "lock"):
// locks between runs of the program, which never keep another program from
// the file's bytes. EWOULDBLOCK: another open file holds it.
int os_try_lock(int fd);
// Whether a failed lock's errno says that the file system keeps no such
// locks (EINVAL, ENOTSUP, EOPNOTSUPP, EBADF), so that a run goes on without
// one, as it did before locks were taken.
bool os_flock_unsupported(int error_number);
// The fault point of a caller's own write buffer being flushed (kind
// "flush"), called before the buffer goes to os_write_all. Returns 0, or -1
// with errno set when a test build fails it; nothing else happens.
int os_flush_point();
// A folder's listing (fault kind "listing"): os_next_name gives each name
// of the folder in turn ("." and ".." too where the host lists them), then
// nullptr at the end with errno unchanged, or nullptr with errno set.
struct FolderListing;
FolderListing* os_list_folder(const char* path);
const char* os_next_name(FolderListing* listing);
int os_close_listing(FolderListing* listing);
// realpath(3) into resolved (OS_PATH_MAX bytes) and getcwd(3): the walks
// of the folder tree (kind "resolve"). Return resolved or buffer, or
// nullptr with errno.
char* os_realpath(const char* path, char* resolved);
char* os_getcwd(char* buffer, size_t size);

// The process's environment, "NAME=value" strings up to a nullptr.
char** os_environment();

// The last separator of names in the host path path ('/', and on Windows
// '\' as well), or nullptr when it holds none.
const char* os_last_separator(const char* path);

// Services that are never made to fail: they are needed to clean up after a
// failure, or only inspect.
int os_ftruncate(int fd, off_t length);
int os_fstat(int fd, FileStatus* status);
int os_stat(const char* path, FileStatus* status);
// The name itself, a link not followed (FILE_KIND_LINK).
int os_lstat(const char* path, FileStatus* status);
// Whether the process may write the file path (access(2) with W_OK and the
// effective ids): 0, or -1 with errno.
int os_may_write(const char* path);
// Whether the open file is append-only (chattr +a): it takes no write at an
// offset, so it cannot be patched in place.
bool os_append_only(int fd);

// The program's allocation helpers. os_alloc returns size zero-filled bytes,
// or nullptr when no memory is left; os_free gives a block back.
void* os_alloc(size_t size);
// size bytes (not zero-filled) starting at a multiple of alignment, a power
// of two no smaller than a pointer, or nullptr when no memory is left; the
// same fault point as os_alloc. Given back with os_free.
void* os_alloc_aligned(size_t alignment, size_t size);
void os_free(void* block);

// Plain calls for the screen dump (pc/machine.cpp), never fault points:
// creates or empties path for writing; writes all of bytes (0, or -1 with
// errno: ENOSPC when a write takes nothing); closes; removes.
int os_plain_create(const char* path);
int os_plain_write(int fd, const void* bytes, size_t count);
int os_plain_close(int fd);
void os_plain_remove(const char* path);

// Calls of the product that do not go through these wrappers, on purpose:
// - The terminal mirror's writes to standard output, its poll for a terminal
//   that is slow to take bytes, its size query, its question whether the
//   job owns the terminal and its drop of an answer half typed when a
//   repaint wipes its echo (mirror/terminal.cpp): they run in signal handlers
//   too, where only plain system calls may be made, and a failure there
//   only stops the mirror, never touches a file.
// - The terminal's terminfo entry and the user's locale, read by ncurses'
//   tinfo and the C library themselves (mirror/terminfo.cpp,
//   mirror/settings.cpp), and only when the screen may be mirrored: a
//   failure there means the entry or the locale is taken as missing.
// - The screen dump's open, write, close and unlink (pc/machine.cpp): plain
//   system calls, so that a run with KXCONFIG_SCREEN_DUMP passes the same
//   numbered fault points as one without.
// - isatty(3) on standard input and output: whether the summary is shown
//   (config/preview.cpp), whether the screen may be mirrored and input is a
//   terminal (mirror/settings.cpp, mirror/terminal.cpp), how standard output
//   is buffered (os/std_streams.cpp) and whether its control bytes are
//   written as text (os/messages.cpp). They touch no file; a failure reads
//   as "not a terminal".
