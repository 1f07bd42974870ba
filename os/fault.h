// Fault points of the file services, compiled only into test builds
// (KXCONFIG_FAULTS). Every open, read, write, seek, flush, fsync, rename,
// close, folder listing, path resolution (realpath, getcwd: kind "resolve")
// and allocation calls os_fault_point first; the call
// numbered `at` (counted from 1 over the whole process) fails with the armed
// errno instead of reaching the system. Only that one call fails.
//
// The test binary arms itself from the environment at start:
//   KXTEST_FAULT_AT=N        fail call N
//   KXTEST_FAULT_ERRNO=E     the errno to fail with (default EIO; ENOMEM for
//                            allocations)
//   KXTEST_KILL_AT=N         instead of failing call N, stop the process with
//                            SIGKILL just before it (a crash at that point)
//   KXTEST_KILL_SIGNAL=S     the signal raised there instead of SIGKILL (a
//                            run ended by a kill or an interrupt there)
//   KXTEST_MAKE_AT=N         just before call N, create the file named by
//   KXTEST_MAKE_FILE=PATH    PATH (when it does not exist) holding
//                            MADE_FILE_CONTENT, as another program would
//                            meanwhile
//   KXTEST_FAULT_REPORT=FILE at exit, write "calls=C fired=F what=W made=M"
//                            there (M: 1 when KXTEST_MAKE_FILE was created)
#pragma once

#include <cerrno>
#include <cstdint>

// What KXTEST_MAKE_FILE holds once made.
inline constexpr char MADE_FILE_CONTENT[] = "made by another program\n";

// Returns 0 when the call may go ahead, or the errno that it must fail with.
// In builds without KXCONFIG_FAULTS it is always 0 and costs nothing.
#ifdef KXCONFIG_FAULTS
int os_fault_point(const char* what);
#else
inline int os_fault_point(const char*) { return 0; }
#endif

// For the file services' own calls: fails the call, returning value with the
// injected errno, when the fault point says so.
#define FAULT_RETURN(what, value)              \
  do {                                         \
    if (int injected = os_fault_point(what)) { \
      errno = injected;                        \
      return value;                            \
    }                                          \
  } while (0)

// Whether the write about to be made should report fewer bytes than asked,
// as a write to a nearly full disk may: true once, for the armed write.
#ifdef KXCONFIG_FAULTS
bool os_fault_short_write();
#else
inline bool os_fault_short_write() { return false; }
#endif

// Notes the buffer that a read (os_read, os_pread) is about to fill, so that
// a test can tell where a caller's buffer lies in memory.
#ifdef KXCONFIG_FAULTS
void os_fault_note_read(const void* buffer);
#else
inline void os_fault_note_read(const void*) {}
#endif

// In-process control for unit tests (test builds only).
void os_fault_arm(long at, int error_number);
// Makes the write numbered nth_write (counted from 1 over write calls only)
// write at most half of its bytes and report that count, without an error.
void os_fault_arm_short_write(long nth_write);
void os_fault_disarm();
long os_fault_calls();   // fault points passed since the last arm
bool os_fault_fired();   // whether the armed call has been reached
const char* os_fault_what();  // the kind of the call that failed, or ""
// How many reads since the last arm filled a buffer that does not start on
// a page (4096-byte) boundary.
long os_fault_reads_off_page();
