// The fault counter of test builds: one count over every fault point of the
// process, armed from the environment at start or by a unit test.
#include "os/fault.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
// A kill on Windows ends the process at once, with the status a shell
// gives a death by that signal.
#define SIGKILL 9
#define kill_now(signal_number) TerminateProcess(GetCurrentProcess(), 128 + (signal_number))
#define O_BINARY_IF_ANY O_BINARY
#else
#include <unistd.h>
#define kill_now(signal_number) ::raise(signal_number)
#define O_BINARY_IF_ANY 0
#endif

namespace {

struct FaultState {
  long calls = 0;        // fault points passed since arming
  long fail_at = 0;      // the call to fail, 0 for none
  long kill_at = 0;      // the call before which to stop the process, 0 for none
  int kill_signal = SIGKILL;  // the signal that stops it there
  long make_at = 0;      // the call before which make_path is created, 0 for none
  const char* make_path = nullptr;
  int error_number = 0;  // 0: EIO, or ENOMEM for allocations
  long writes = 0;        // write calls since arming a short write
  long short_at = 0;      // the write to cut short, 0 for none
  bool fired = false;
  bool made = false;     // make_path was created
  const char* what = "";
  const char* report_path = nullptr;
  long reads_off_page = 0;  // reads since arming into a buffer not on a page boundary
};

FaultState fault_state;

long env_number(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::strtol(text, nullptr, 10) : 0;
}

// Written with plain system calls, never through the counted wrappers.
void write_report() {
  if (!fault_state.report_path) return;
  int fd = ::open(fault_state.report_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char line[160];
  int n = std::snprintf(line, sizeof line, "calls=%ld fired=%d what=%s made=%d\n", fault_state.calls,
                        fault_state.fired ? 1 : 0, fault_state.what, fault_state.made ? 1 : 0);
  if (n > 0) (void)!::write(fd, line, static_cast<size_t>(n));
  ::close(fd);
}

struct ArmFromEnvironment {
  ArmFromEnvironment() {
    fault_state.fail_at = env_number("KXTEST_FAULT_AT");
    fault_state.kill_at = env_number("KXTEST_KILL_AT");
    fault_state.make_at = env_number("KXTEST_MAKE_AT");
    fault_state.make_path = std::getenv("KXTEST_MAKE_FILE");
    if (long signal_number = env_number("KXTEST_KILL_SIGNAL"); signal_number > 0)
      fault_state.kill_signal = static_cast<int>(signal_number);
    fault_state.error_number = static_cast<int>(env_number("KXTEST_FAULT_ERRNO"));
    fault_state.report_path = std::getenv("KXTEST_FAULT_REPORT");
    if (fault_state.report_path) std::atexit(write_report);
  }
};

ArmFromEnvironment arm_from_environment;

}  // namespace

int os_fault_point(const char* what) {
  ++fault_state.calls;
  if (fault_state.kill_at != 0 && fault_state.calls == fault_state.kill_at) {
    write_report();
    // A signal held off here (the caller blocks the handled ones around a
    // few steps) arrives when the caller lets it through.
    kill_now(fault_state.kill_signal);
  }
  // Another program's file appears at this point, as if made meanwhile.
  if (fault_state.make_at != 0 && fault_state.calls == fault_state.make_at && fault_state.make_path) {
    int fd = ::open(fault_state.make_path, O_WRONLY | O_CREAT | O_EXCL | O_BINARY_IF_ANY, 0644);
    if (fd >= 0) {
      fault_state.made = true;
      (void)!::write(fd, MADE_FILE_CONTENT, sizeof MADE_FILE_CONTENT - 1);
      ::close(fd);
    }
  }
  if (fault_state.fail_at == 0 || fault_state.calls != fault_state.fail_at) return 0;
  fault_state.fired = true;
  fault_state.what = what;
  if (fault_state.error_number != 0) return fault_state.error_number;
  return std::strcmp(what, "alloc") == 0 ? ENOMEM : EIO;
}

void os_fault_arm(long at, int error_number) {
  fault_state.calls = 0;
  fault_state.fail_at = at;
  fault_state.kill_at = 0;
  fault_state.error_number = error_number;
  fault_state.short_at = 0;
  fault_state.fired = false;
  fault_state.what = "";
  fault_state.reads_off_page = 0;
}

bool os_fault_short_write() {
  if (fault_state.short_at == 0 || ++fault_state.writes != fault_state.short_at) return false;
  fault_state.fired = true;
  fault_state.what = "short write";
  return true;
}

void os_fault_arm_short_write(long nth_write) {
  os_fault_arm(0, 0);
  fault_state.writes = 0;
  fault_state.short_at = nth_write;
}

void os_fault_disarm() { os_fault_arm(0, 0); }
long os_fault_calls() { return fault_state.calls; }
bool os_fault_fired() { return fault_state.fired; }
const char* os_fault_what() { return fault_state.what; }

void os_fault_note_read(const void* buffer) {
  if (reinterpret_cast<uintptr_t>(buffer) % 4096 != 0) ++fault_state.reads_off_page;
}

long os_fault_reads_off_page() { return fault_state.reads_off_page; }
