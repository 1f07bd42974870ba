// The host's clock: the time of day and its broken-down local form.
#pragma once

#include <cstdint>
#include <ctime>

// The real time now, in seconds and nanoseconds since 1970-01-01 UTC.
void os_real_time(int64_t* seconds, long* nanoseconds);
// seconds as the local time of day and date into *local. Returns false when
// the system cannot tell.
bool os_local_time(std::time_t seconds, std::tm* local);
