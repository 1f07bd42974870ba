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
// Every wrapper keeps the system call's contract: -1 (or nullptr) with errno
// set on failure. Reads and writes are retried on EINTR; nothing else is
// retried or hidden.
#pragma once

#include <cstddef>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

// open(2); also counts for the temporary file made by os_mkstemp.
int os_open(const char* path, int flags, mode_t mode = 0);
// Opens path (its links followed) only when it is a regular file: the type
// is looked at before the open, so that a FIFO, a device or a socket is
// never opened (opening one acts on it: a FIFO's blocked writer goes on, a
// tape rewinds, a watchdog starts). flags as for open(2); O_NONBLOCK and
// O_NOCTTY are added. The file opened must be the one looked at (a name
// given another file in between is looked at again, a few times). Returns
// the descriptor with *info describing it; or -1 with errno (EISDIR for a
// folder), or OPEN_NOT_REGULAR for anything else that is no regular file
// (*info then describes it). Goes through os_open's fault point.
constexpr int OPEN_NOT_REGULAR = -2;
int os_open_regular(const char* path, int flags, struct stat* info);
// openat(2): name relative to the open folder dir_fd (fault kind "open").
int os_openat(int dir_fd, const char* name, int flags, mode_t mode = 0);
// mkstemp(3): creates a new file exclusively under an unpredictable name that
// replaces the trailing XXXXXX of name_template. Returns the descriptor or -1.
int os_mkstemp(char* name_template);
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
// lseek(2).
off_t os_seek(int fd, off_t offset, int whence);
// fsync(2).
int os_fsync(int fd);
// FS_IOC_SETFLAGS: sets the open file's inode flags (fault kind
// "attributes", as the other properties a new file takes from an old one).
int os_set_file_flags(int fd, unsigned flags);
// futimens(2): sets the open file's access and modification times to
// times[0] and times[1] (fault kind "attributes", as the other properties a
// new file takes from an old one).
int os_futimens(int fd, const struct timespec times[2]);
// close(2). The descriptor is released even when a failure is reported.
int os_close(int fd);
// renameat(2) within and between open folders.
int os_renameat(int from_dir_fd, const char* from, int to_dir_fd, const char* to);
// renameat2(2) with RENAME_NOREPLACE: fails with EEXIST when the name `to` is
// taken, in one step with the rename. A file system that cannot do that
// (EINVAL) gets a plain renameat, the caller's own look being all there is.
int os_renameat_noreplace(int from_dir_fd, const char* from, int to_dir_fd, const char* to);
// flock(2) with operation (LOCK_EX, LOCK_SH, LOCK_UN, | LOCK_NB), retried on
// EINTR (fault kind "lock"). EWOULDBLOCK: another open file holds the lock.
int os_flock(int fd, int operation);
// Whether a failed os_flock's errno says that the file system keeps no such
// locks (EINVAL, ENOTSUP, EOPNOTSUPP, EBADF), so that a run goes on without
// one, as it did before locks were taken.
bool os_flock_unsupported(int error_number);
// The fault point of a caller's own write buffer being flushed (kind
// "flush"), called before the buffer goes to os_write_all. Returns 0, or -1
// with errno set when a test build fails it; nothing else happens.
int os_flush_point();
// opendir(3) and readdir(3): folder listing. os_read_dir returns nullptr at
// the end of the folder with errno unchanged, or nullptr with errno set.
DIR* os_open_dir(const char* path);
// The listing of the open folder dir_fd (which stays open and is not moved).
DIR* os_open_dir_at(int dir_fd);
struct dirent* os_read_dir(DIR* dir);
int os_close_dir(DIR* dir);
// realpath(3) into resolved (PATH_MAX bytes) and getcwd(3): the walks of
// the folder tree (kind "resolve"). Return resolved or buffer, or nullptr
// with errno.
char* os_realpath(const char* path, char* resolved);
char* os_getcwd(char* buffer, size_t size);

// Services that are never made to fail: they are needed to clean up after a
// failure, or only inspect.
int os_unlinkat(int dir_fd, const char* name);  // async-signal-safe
int os_fstatat(int dir_fd, const char* name, struct stat* info, int flags);
int os_ftruncate(int fd, off_t length);
int os_fstat(int fd, struct stat* info);
int os_stat(const char* path, struct stat* info);
int os_lstat(const char* path, struct stat* info);
// readlink(2), faccessat(2) with the effective ids, fchmod(2), fchown(2).
ssize_t os_readlink(const char* path, char* buffer, size_t size);
int os_access(const char* path, int mode);
int os_faccessat(int dir_fd, const char* name, int mode);
int os_fchmod(int fd, mode_t mode);
int os_fchown(int fd, uid_t owner, gid_t group);
// FS_IOC_GETFLAGS: the open file's inode flags, as chattr sets them, into
// *flags. Returns 0, or -1 with errno (ENOTTY, EOPNOTSUPP or EINVAL where
// the file system keeps no such flags).
int os_get_file_flags(int fd, unsigned* flags);
// The process's file-mode creation mask, read without changing it (umask(2)
// cannot fail).
mode_t os_umask_value();

// The program's allocation helpers. os_alloc returns size zero-filled bytes,
// or nullptr when no memory is left; os_free gives a block back.
void* os_alloc(size_t size);
// size bytes (not zero-filled) starting at a multiple of alignment, a power
// of two no smaller than a pointer, or nullptr when no memory is left; the
// same fault point as os_alloc. Given back with os_free.
void* os_alloc_aligned(size_t alignment, size_t size);
void os_free(void* block);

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
