// The POSIX side of the file services: the calls that the replacement of a
// file (os/replace_file.cpp), its protection and the POSIX tests make with
// the system's own types. The rest of the program uses the neutral calls of
// os/file_services.h. Each keeps the system call's contract, with the
// fault points told in os/file_services.h.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "os/file_services.h"

// open(2); also counts for the temporary file made by os_mkstemp.
int os_open(const char* path, int flags, mode_t mode = 0);
// os_open_regular (os/file_services.h) with open(2)'s flags and the
// system's status.
int os_open_regular(const char* path, int flags, struct stat* info);
// openat(2): name relative to the open folder dir_fd (fault kind "open").
int os_openat(int dir_fd, const char* name, int flags, mode_t mode = 0);
// mkstemp(3): creates a new file exclusively under an unpredictable name that
// replaces the trailing XXXXXX of name_template. Returns the descriptor or -1.
int os_mkstemp(char* name_template);
// FS_IOC_SETFLAGS: sets the open file's inode flags (fault kind
// "attributes", as the other properties a new file takes from an old one).
int os_set_file_flags(int fd, unsigned flags);
// futimens(2): sets the open file's access and modification times to
// times[0] and times[1] (fault kind "attributes").
int os_futimens(int fd, const struct timespec times[2]);
// renameat(2) within and between open folders.
int os_renameat(int from_dir_fd, const char* from, int to_dir_fd, const char* to);
// renameat2(2) with RENAME_NOREPLACE: fails with EEXIST when the name `to` is
// taken, in one step with the rename. A file system that cannot do that
// (EINVAL) gets a plain renameat, the caller's own look being all there is.
int os_renameat_noreplace(int from_dir_fd, const char* from, int to_dir_fd, const char* to);
// renameat2(2) with RENAME_EXCHANGE: the two names swap their files in one
// step (fault kind "rename"). -1 with EINVAL (or ENOSYS) where the file
// system cannot do that; the caller then renames as it would otherwise.
int os_renameat_exchange(int from_dir_fd, const char* from, int to_dir_fd, const char* to);
// flock(2) with operation (LOCK_EX, LOCK_SH, LOCK_UN, | LOCK_NB), retried on
// EINTR (fault kind "lock"). EWOULDBLOCK: another open file holds the lock.
int os_flock(int fd, int operation);
// opendir(3) and readdir(3) (fault kind "listing"): os_read_dir returns
// nullptr at the end of the folder with errno unchanged, or nullptr with
// errno set.
DIR* os_open_dir(const char* path);
// The listing of the open folder dir_fd (which stays open and is not moved).
DIR* os_open_dir_at(int dir_fd);
struct dirent* os_read_dir(DIR* dir);
int os_close_dir(DIR* dir);

// Never made to fail (see os/file_services.h).
int os_unlinkat(int dir_fd, const char* name);  // async-signal-safe
int os_fstatat(int dir_fd, const char* name, struct stat* info, int flags);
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

// The status that info describes, in the program's own terms.
FileStatus file_status(const struct stat& info);
