// The host's clock on POSIX.
#include "os/clock.h"

#include <time.h>

// Reads the system's wall clock, and breaks a time down with localtime_r into the caller's own
// struct.
void os_real_time(int64_t* seconds, long* nanoseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  *seconds = now.tv_sec;
  *nanoseconds = now.tv_nsec;
}

bool os_local_time(std::time_t seconds, std::tm* local) { return localtime_r(&seconds, local) != nullptr; }
