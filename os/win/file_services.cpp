// Host file and memory services on Windows, each behind one fault point:
// CreateFileW and the handle calls, over C runtime descriptors so that the
// rest of the program keeps its int descriptors. Every file is binary, every
// offset 64 bits, every name UTF-8 converted at the edge.
#include "os/file_services.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <malloc.h>
#include <new>

#include "os/fault.h"
#include "os/win/host.h"

namespace {

// The lock of a run: one byte far beyond any end of file, since Windows
// locks are mandatory and a lock on the data would keep other programs
// (an emulator reading the menu file) from reading it.
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFF;
// With the high half this is offset 0x7FFFFFFFFFFFFFF0, 15 below the largest signed 64-bit offset,
// so the locked byte still lies in the valid range.
constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFF0;

// Describes an open handle. link_wanted has an effect only when the handle was opened on the link
// itself, as status_of_name does for it; otherwise the open has already followed the link.
int status_of(HANDLE handle, bool link_wanted, FileStatus* status) {
  BY_HANDLE_FILE_INFORMATION info;
  DWORD type = GetFileType(handle);
  // Pipes, consoles and the like have no file information to ask for, so their identity and access
  // time stay zero.
  if (type != FILE_TYPE_DISK) {
    // FILE_TYPE_UNKNOWN is both a real answer and the sign of a failure; the last error tells
    // which.
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return win_fail();
    *status = FileStatus{type == FILE_TYPE_PIPE ? FILE_KIND_FIFO : FILE_KIND_OTHER, {}, {}};
    return 0;
  }
  if (!GetFileInformationByHandle(handle, &info)) return win_fail();
  FileKind kind = FILE_KIND_REGULAR;
  // Tested before the folder attribute, since a link to a folder carries both and would otherwise
  // be reported as a folder.
  if (link_wanted && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) kind = FILE_KIND_LINK;
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) kind = FILE_KIND_FOLDER;
  FileIdentity identity = {};
  identity.device = info.dwVolumeSerialNumber;
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 2 give
  // 0x100000002.
  identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  identity.modified = win_file_time(info.ftLastWriteTime);
  *status = FileStatus{kind, identity, win_file_time(info.ftLastAccessTime)};
  return 0;
}

int status_of_name(const char* path, bool link_wanted, FileStatus* status) {
  // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses to open a folder, and no folder could
  // be described.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (link_wanted ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // Asking for the attributes alone lets this work on a file whose contents the user may not read.
  HANDLE handle = win_open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  int result = status_of(handle, link_wanted, status);
  int saved = errno;
  CloseHandle(handle);
  errno = saved;
  return result;
}

// The file position of handle, or -1.
long long position_of(HANDLE handle) {
  // A move by zero from the current place changes nothing but reports the position. Where there is
  // none to report, the -1 tells os_pread and os_pwrite not to restore it.
  LARGE_INTEGER zero = {}, now;
  return SetFilePointerEx(handle, zero, &now, FILE_CURRENT) ? now.QuadPart : -1;
}

void set_position(HANDLE handle, long long position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  SetFilePointerEx(handle, to, nullptr, FILE_BEGIN);
}

// Windows takes a 32-bit length, so one call moves at most 1 GiB. Asked for 3 GiB, os_read and
// os_write transfer at most the first 1 GiB and return that short count; their callers must loop,
// as os_plain_write does itself.
DWORD chunk(size_t count) { return count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count); }

// A host path in the program's form: '/' between names, no "\\?\" prefix
// ("\\?\UNC\server\share" becomes "//server/share").
void to_program_form(char* path) {
  // The longer prefix is tested first because it also begins with the shorter one. The two leading
  // backslashes stay in place and the loop below turns them into "//"; the + 1 moves the
  // terminator too.
  if (std::strncmp(path, "\\\\?\\UNC\\", 8) == 0) {
    std::memmove(path + 2, path + 8, std::strlen(path + 8) + 1);
  } else if (std::strncmp(path, "\\\\?\\", 4) == 0) {
    std::memmove(path, path + 4, std::strlen(path + 4) + 1);
  }
  for (char* c = path; *c; ++c)
    if (*c == '\\') *c = '/';
}

}  // namespace

// One running search. FindFirstFileW opens it and delivers the first entry in the same call, so
// pending marks an entry that os_next_name must hand out before it fetches another.
struct FolderListing {
  HANDLE find;
  bool pending;  // data holds a name not given out yet
  WIN32_FIND_DATAW data;
  // A UTF-16 unit needs at most three bytes in UTF-8 (a surrogate pair takes four for its two), so
  // 260 units fit in 781 bytes with the terminator. Each call of os_next_name overwrites it.
  char name[MAX_PATH * 3 + 1];
};

// Opens what exists and creates nothing. The backup flag lets folders through as well, so a caller
// that needs a regular file goes through os_open_regular.
int os_open_file(const char* path, OpenIntent intent) {
  FAULT_RETURN("open", -1);
  DWORD access = GENERIC_READ | (intent == OPEN_READ_WRITE ? GENERIC_WRITE : 0);
  HANDLE handle = win_open(path, access, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  return win_descriptor(handle);
}

// Looks at the name, opens it, then checks that the descriptor is the file that was looked at.
// Returns the descriptor with status filled from it, -1 with errno set, or OPEN_NOT_REGULAR for a
// pipe or device, whose status is filled from the look.
int os_open_regular(const char* path, OpenIntent intent, FileStatus* status) {
  constexpr int ATTEMPTS = 5;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    FileStatus looked;
    if (status_of_name(path, false, &looked) != 0) {
      // Still through the open's fault point, so that a run with a missing
      // file passes the same numbered points as one with the file there.
      int saved = errno;
      FAULT_RETURN("open", -1);
      errno = saved;
      return -1;
    }
    if (looked.kind != FILE_KIND_REGULAR) {
      *status = looked;
      errno = looked.kind == FILE_KIND_FOLDER ? EISDIR : EINVAL;
      return looked.kind == FILE_KIND_FOLDER ? -1 : OPEN_NOT_REGULAR;
    }
    int fd = os_open_file(path, intent);
    if (fd < 0) return -1;
    // Asks the descriptor, not the name, so status describes the file that was really opened even
    // if the name has since moved on.
    if (os_fstat(fd, status) != 0) {
      int saved = errno;
      _close(fd);
      errno = saved;
      return -1;
    }
    if (status->kind == FILE_KIND_REGULAR && same_file(status->identity, looked.identity)) return fd;
    _close(fd);  // the name was given another file between the look and the open
  }
  // Five looks in a row disagreed with their opens; the name keeps changing, so the caller is told
  // to try again later.
  errno = EAGAIN;
  return -1;
}

ssize_t os_read(int fd, void* buffer, size_t count) {
  FAULT_RETURN("read", -1);
  os_fault_note_read(buffer);
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  DWORD done = 0;
  if (!ReadFile(handle, buffer, chunk(count), &done, nullptr)) {
    // A pipe whose writer has closed its end is an end of file, as POSIX read reports it, not an
    // error.
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return 0;
    return win_fail();
  }
  return static_cast<ssize_t>(done);
}

ssize_t os_write(int fd, const void* buffer, size_t count) {
  FAULT_RETURN("write", -1);
  // Halving is held to counts above 1, so a shortened write still asks for at least one byte: 5
  // becomes 2, while 1 stays 1.
  if (count > 1 && os_fault_short_write()) count /= 2;
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  DWORD done = 0;
  if (!WriteFile(handle, buffer, chunk(count), &done, nullptr)) return win_fail();
  return static_cast<ssize_t>(done);
}

ssize_t os_pread(int fd, void* buffer, size_t count, off_t offset) {
  FAULT_RETURN("read", -1);
  os_fault_note_read(buffer);
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  // A positioned read moves the position of a synchronous handle: it is put
  // back, as pread leaves it.
  long long position = position_of(handle);
  // On a synchronous handle this structure just carries the offset, split into halves: 0x100000002
  // becomes Offset 2 and OffsetHigh 1.
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
  DWORD done = 0;
  BOOL ok = ReadFile(handle, buffer, chunk(count), &done, &at);
  // Read before the position is restored, since that call may replace the last error.
  DWORD error = GetLastError();
  if (position >= 0) set_position(handle, position);
  if (!ok) {
    // A positioned read at or past the end fails with this code, where a plain ReadFile succeeds
    // with zero bytes. Both must come out as 0, or loops that read until 0 would end in an error.
    if (error == ERROR_HANDLE_EOF) return 0;
    errno = win_errno(error);
    return -1;
  }
  return static_cast<ssize_t>(done);
}

ssize_t os_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  FAULT_RETURN("write", -1);
  if (count > 1 && os_fault_short_write()) count /= 2;
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  // WriteFile with an offset also moves the handle's position, so it is remembered here and put
  // back below, as in os_pread.
  long long position = position_of(handle);
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
  DWORD done = 0;
  BOOL ok = WriteFile(handle, buffer, chunk(count), &done, &at);
  DWORD error = GetLastError();
  if (position >= 0) set_position(handle, position);
  if (!ok) {
    errno = win_errno(error);
    return -1;
  }
  return static_cast<ssize_t>(done);
}

off_t os_seek(int fd, off_t offset, int whence) {
  FAULT_RETURN("seek", static_cast<off_t>(-1));
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  // An unknown whence falls into FILE_END here, but the next test rejects it before method is
  // used.
  DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  LARGE_INTEGER by, now;
  by.QuadPart = offset;
  if (!SetFilePointerEx(handle, by, &now, method)) return win_fail();
  return now.QuadPart;
}

int os_fsync(int fd) {
  FAULT_RETURN("fsync", -1);
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  // FlushFileBuffers needs a handle with write access, so a descriptor opened just for reading
  // fails here.
  return FlushFileBuffers(handle) ? 0 : win_fail();
}

int os_set_times(int fd, const FileTime& accessed, const FileTime& modified) {
  FAULT_RETURN("attributes", -1);
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  FILETIME access_time = win_filetime(accessed), write_time = win_filetime(modified);
  // The null pointer leaves the creation time as it is.
  return SetFileTime(handle, nullptr, &access_time, &write_time) ? 0 : win_fail();
}

int os_close(int fd) {
  // Spelled out rather than left to FAULT_RETURN, because an injected failure must still release
  // the descriptor.
  if (int injected = os_fault_point("close")) {
    _close(fd);  // the descriptor is gone either way
    errno = injected;
    return -1;
  }
  return _close(fd);
}

// Takes the run's lock without waiting: 0 when it is held, -1 with EWOULDBLOCK when another handle
// has it. Nothing here unlocks it; Windows drops it once the descriptor is closed or the process
// ends.
int os_try_lock(int fd) {
  FAULT_RETURN("lock", -1);
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  OVERLAPPED at = {};
  at.Offset = LOCK_OFFSET_LOW;
  at.OffsetHigh = LOCK_OFFSET_HIGH;
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
  DWORD error = GetLastError();
  errno = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK : win_errno(error);
  return -1;
}

// Touches no file; it exists so that a failing flush can be injected at this point.
int os_flush_point() {
  FAULT_RETURN("flush", -1);
  return 0;
}

FolderListing* os_list_folder(const char* path) {
  FAULT_RETURN("listing", nullptr);
  size_t length = std::strlen(path);
  // Room for a separator, the '*' and the terminator.
  char* pattern = static_cast<char*>(std::malloc(length + 3));
  if (!pattern) {
    errno = ENOMEM;
    return nullptr;
  }
  std::memcpy(pattern, path, length);
  size_t n = length;
  if (n > 0 && pattern[n - 1] != '/' && pattern[n - 1] != '\\') pattern[n++] = '/';
  pattern[n++] = '*';
  pattern[n] = '\0';
  wchar_t* wide = win_wide(pattern);
  std::free(pattern);
  if (!wide) return nullptr;
  FolderListing* listing = new (std::nothrow) FolderListing{};
  if (!listing) {
    win_free_wide(wide);
    errno = ENOMEM;
    return nullptr;
  }
  listing->find = FindFirstFileW(wide, &listing->data);
  win_free_wide(wide);
  if (listing->find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    delete listing;
    // A name that is not a folder: as opendir says it.
    errno = error == ERROR_DIRECTORY || error == ERROR_PATH_NOT_FOUND ? ENOTDIR : win_errno(error);
    // These two codes do not tell whether path itself exists, so os_stat decides and replaces the
    // errno set above.
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) {
      FileStatus status;
      errno = os_stat(path, &status) == 0 ? ENOTDIR : ENOENT;
    }
    return nullptr;
  }
  listing->pending = true;
  return listing;
}

// Gives the next name, or nullptr both at the end and on a failure. The "." and ".." entries are
// not filtered out, and a returned name lasts until the next call or os_close_listing.
const char* os_next_name(FolderListing* listing) {
  FAULT_RETURN("listing", nullptr);
  for (;;) {
    if (!listing->pending) {
      if (!FindNextFileW(listing->find, &listing->data)) {
        // The plain end of the folder is not turned into an error, so errno is set here for real
        // failures alone.
        if (GetLastError() != ERROR_NO_MORE_FILES) win_fail();
        return nullptr;
      }
    }
    // Cleared before the conversion, so that a name that cannot be converted is passed over; left
    // set, the loop would try the same entry forever.
    listing->pending = false;
    // A name that UTF-8 cannot hold (a lone surrogate) matches no DOS name.
    if (win_narrow(listing->data.cFileName, listing->name, sizeof listing->name) == 0) return listing->name;
  }
}

// The listing is freed even when FindClose fails, so it must not be used or closed again.
int os_close_listing(FolderListing* listing) {
  BOOL closed = FindClose(listing->find);
  delete listing;
  return closed ? 0 : -1;
}

// Opening the file follows every link, and the handle is then asked for its final path. resolved
// must have room for OS_PATH_MAX bytes.
char* os_realpath(const char* path, char* resolved) {
  FAULT_RETURN("resolve", nullptr);
  HANDLE handle = win_open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // These 64 KiB are static to spare the stack; calls share them, so two threads must not be in
  // here at once.
  static wchar_t wide[32768];
  DWORD n = GetFinalPathNameByHandleW(handle, wide, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  DWORD error = GetLastError();
  CloseHandle(handle);
  // Zero is a failure; a count of 32768 or more is the size that would have been needed, with no
  // usable path in wide.
  if (n == 0 || n >= 32768) {
    errno = n == 0 ? win_errno(error) : ENAMETOOLONG;
    return nullptr;
  }
  if (win_narrow(wide, resolved, OS_PATH_MAX) != 0) return nullptr;
  to_program_form(resolved);
  // A volume's root keeps its separator ("C:/"), as "/" does.
  return resolved;
}

char* os_getcwd(char* buffer, size_t size) {
  FAULT_RETURN("resolve", nullptr);
  static wchar_t wide[32768];
  DWORD n = GetCurrentDirectoryW(32768, wide);
  if (n == 0 || n >= 32768) {
    if (n == 0) win_fail();
    else errno = ENAMETOOLONG;
    return nullptr;
  }
  if (win_narrow(wide, buffer, size) != 0) {
    // Reports a failed conversion as getcwd reports a buffer that is too small.
    errno = ERANGE;
    return nullptr;
  }
  to_program_form(buffer);
  return buffer;
}

int os_ftruncate(int fd, off_t length) {
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = length;
  // Sets the end directly, for shortening and lengthening alike. SetEndOfFile would cut at the
  // file position and so require moving it first.
  return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) ? 0 : win_fail();
}

int os_fstat(int fd, FileStatus* status) {
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  return status_of(handle, false, status);
}

int os_stat(const char* path, FileStatus* status) { return status_of_name(path, false, status); }
int os_lstat(const char* path, FileStatus* status) { return status_of_name(path, true, status); }

bool os_append_only(int) { return false; }

// Returns 0 when nothing is found to forbid writing, or -1 with errno set. A folder passes at
// once, since its read-only attribute does not stop files being created in it.
int os_may_write(const char* path) {
  DWORD attributes;
  {
    wchar_t* wide = win_wide(path);
    if (!wide) return -1;
    attributes = GetFileAttributesW(wide);
    // Called before the name is freed, so that the freeing cannot disturb the last error.
    if (attributes == INVALID_FILE_ATTRIBUTES) win_fail();
    win_free_wide(wide);
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  // The DOS read-only attribute, and what the file's security allows.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    errno = EACCES;
    return -1;
  }
  // The open itself is the test of the permissions: OPEN_EXISTING neither creates nor empties the
  // file, and nothing is written.
  HANDLE handle = win_open(path, GENERIC_WRITE, OPEN_EXISTING, 0);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  CloseHandle(handle);
  return 0;
}

// This is the C runtime's own array, not a copy, so the caller must not free it.
char** os_environment() { return _environ; }

// Returns a pointer into path, or nullptr without a separator; "a/b\c" gives the backslash.
// Scanning bytes is enough, as UTF-8 uses neither byte inside a longer character.
const char* os_last_separator(const char* path) {
  const char* last = nullptr;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\') last = c;
  return last;
}

// Every block comes from _aligned_malloc, so that os_free takes both kinds
// (a block of _aligned_malloc must go back through _aligned_free).
void* os_alloc(size_t size) {
  FAULT_RETURN("alloc", nullptr);
  // An empty request still gets a block of its own, so that nullptr means failure.
  if (size == 0) size = 1;
  void* block = _aligned_malloc(size, 16);
  if (block) std::memset(block, 0, size);
  return block;
}

// Unlike os_alloc, leaves the memory unset. The alignment must be a power of two.
void* os_alloc_aligned(size_t alignment, size_t size) {
  FAULT_RETURN("alloc", nullptr);
  return _aligned_malloc(size == 0 ? 1 : size, alignment);
}

// Takes blocks from the two functions above, not from malloc; nullptr does nothing.
void os_free(void* block) { _aligned_free(block); }

// The os_plain_ functions pass no fault point, so using them does not shift the numbering of the
// others. An existing file is emptied.
int os_plain_create(const char* path) {
  HANDLE handle = win_open(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  return handle == INVALID_HANDLE_VALUE ? -1 : win_descriptor(handle);
}

int os_plain_write(int fd, const void* bytes, size_t count) {
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    DWORD done = 0;
    if (!WriteFile(handle, next, chunk(count), &done, nullptr)) return win_fail();
    // A write that succeeds without progress would repeat forever, so it is reported as a full
    // disk.
    if (done == 0) {
      errno = ENOSPC;
      return -1;
    }
    next += done;
    count -= done;
  }
  return 0;
}

int os_plain_close(int fd) { return _close(fd); }

// Tells the caller nothing: a name that cannot be converted or deleted is passed over.
void os_plain_remove(const char* path) {
  if (wchar_t* wide = win_wide(path)) {
    DeleteFileW(wide);
    win_free_wide(wide);
  }
}
