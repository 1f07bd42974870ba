// Names, errors, times and descriptors for the Windows back end.
#include "os/win/host.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr unsigned long long EPOCH_DIFFERENCE = 116444736000000000ULL;

}  // namespace

wchar_t* win_wide(const char* name) {
  // The length -1 makes the count include the terminating zero, so the copy below needs no extra
  // unit. An empty name gives 1, and 0 means only failure.
  int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
  if (needed <= 0) {
    errno = EILSEQ;
    return nullptr;
  }
  // The limit counts the terminator too: 32767 UTF-16 units of name still pass.
  if (needed > 32768) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  wchar_t* wide = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(needed) * sizeof(wchar_t)));
  if (!wide) {
    errno = ENOMEM;
    return nullptr;
  }
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, needed);
  return wide;
}

void win_free_wide(wchar_t* wide) { std::free(wide); }

int win_narrow(const wchar_t* wide, char* out, size_t size) {
  // This first call only measures, in bytes with the terminating zero, so a name of 10 bytes needs
  // a size of at least 11. On either failure out is left untouched.
  int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    errno = EILSEQ;
    return -1;
  }
  if (static_cast<size_t>(needed) > size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, out, needed, nullptr, nullptr);
  return 0;
}

int win_errno(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    // os_lock_byte turns this code into EAGAIN itself before it falls back on this table. The C
    // runtime gives EAGAIN and EWOULDBLOCK different values, so callers cannot treat them as one.
    case ERROR_LOCK_VIOLATION: return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOTSUP;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    default: return EIO;
  }
}

int win_fail() {
  // Must run straight after the failed call, since another system call in between may replace the
  // last error.
  errno = win_errno(GetLastError());
  return -1;
}

FileTime win_file_time(const FILETIME& time) {
  unsigned long long ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // For a time before 1970 the unsigned subtraction wraps, and the cast turns it into a negative
  // count.
  long long since_epoch = static_cast<long long>(ticks - EPOCH_DIFFERENCE);
  long long seconds = since_epoch / 10000000;
  long long rest = since_epoch % 10000000;
  // Division rounds toward zero, so a negative remainder borrows a second to keep nanoseconds
  // within 0 to 999999900. One tick before 1970 gives 0 and -1, which become -1 second and
  // 999999900 ns.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return FileTime{seconds, rest * 100};
}

FILETIME win_filetime(const FileTime& time) {
  // Nanoseconds below a full tick are dropped: 1 second and 250 ns make 10000002 ticks past 1970.
  unsigned long long ticks =
      static_cast<unsigned long long>(time.seconds * 10000000 + time.nanoseconds / 100) + EPOCH_DIFFERENCE;
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(ticks);
  result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return result;
}

// The handle still belongs to the descriptor, so callers must not close it themselves.
HANDLE win_handle(int fd) {
  intptr_t handle = fd >= 0 ? _get_osfhandle(fd) : -1;
  if (handle == -1) {
    errno = EBADF;
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(handle);
}

int win_descriptor(HANDLE handle) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    // The reason is saved first because CloseHandle may disturb errno. create_temp relies on the
    // handle being closed here, as it has only the descriptor to close.
    int saved = errno ? errno : EMFILE;
    CloseHandle(handle);
    errno = saved;
  }
  return fd;
}

HANDLE win_open(const char* name, DWORD access, DWORD disposition, DWORD flags) {
  wchar_t* wide = win_wide(name);
  if (!wide) return INVALID_HANDLE_VALUE;
  HANDLE handle = CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, flags, nullptr);
  // The error is taken before the name is freed, while the last error is still CreateFileW's.
  if (handle == INVALID_HANDLE_VALUE) win_fail();
  win_free_wide(wide);
  return handle;
}
