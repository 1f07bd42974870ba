// Runs a command several times, its output thrown away, and reports the
// fastest and the median wall time and the peak resident set size that the
// system accounted to each run (wait4's rusage): the median over the runs,
// and the largest. Even /bin/true varies by some 150 KiB from run to run as
// the loader maps the libraries, so the median is the figure to compare.
//
//   peak_rss RUNS COMMAND [ARG...]
//
// Prints one line "best_s=... median_s=... peak_rss_kib=... max_rss_kib=...".
// Exit status 1 when a run fails, 2 on a usage error.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One run: returns its wall time, or a negative number when it failed.
double run_once(char** command, long* peak_kib) {
  double start = now_seconds();
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return -1;
  }
  double elapsed = now_seconds() - start;
  *peak_kib = usage.ru_maxrss;  // Linux counts it in KiB
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: peak_rss RUNS COMMAND [ARG...]\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  std::vector<double> times;
  std::vector<long> peaks;
  for (int i = 0; i < runs; ++i) {
    long peak_kib = 0;
    double t = run_once(argv + 2, &peak_kib);
    if (t < 0) {
      std::fprintf(stderr, "peak_rss: %s failed\n", argv[2]);
      return 1;
    }
    times.push_back(t);
    peaks.push_back(peak_kib);
  }
  std::sort(times.begin(), times.end());
  std::sort(peaks.begin(), peaks.end());
  std::printf("best_s=%.6f median_s=%.6f peak_rss_kib=%ld max_rss_kib=%ld\n", times.front(), times[times.size() / 2],
              peaks[peaks.size() / 2], peaks.back());
  return 0;
}
