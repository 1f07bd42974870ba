// The host's clock on Windows.
#include "os/clock.h"

#include <windows.h>

#include "os/win/host.h"

// Takes both outputs from one reading of the system clock, so the seconds and the nanoseconds
// belong to the same instant.
void os_real_time(int64_t* seconds, long* nanoseconds) {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  FileTime time = win_file_time(now);
  *seconds = time.seconds;
  *nanoseconds = static_cast<long>(time.nanoseconds);
}

bool os_local_time(std::time_t seconds, std::tm* local) { return localtime_s(local, &seconds) == 0; }
