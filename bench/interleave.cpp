// Times several commands interleaved: round by round, each command runs
// LOOPS times back to back, in an order that rotates from round to round
// (A B C, then B C A, then C A B, ...), so that a drift of the machine (a
// warming cache, a busy neighbour, a clock that steps) falls on all of them
// alike. For each command it reports the median time of one run, and its
// ratio to the first command (the baseline) as the median over the rounds of
// that round's ratio, with the lowest and the highest round; and the peak
// memory the system accounted to its runs (wait4).
//
//   interleave [-r ROUNDS] [-n LOOPS] [-w WARMUP] [-B BYTES]
//              -- NAME INPUT COMMAND [ARG...] [-- NAME INPUT COMMAND [ARG...]]...
//
// INPUT is the file given as standard input to every run, or "-" for
// /dev/null; standard output and error go to /dev/null. An argument "&&"
// inside a command starts a further program that runs after the one before
// it has ended with status 0; the time counted is the whole chain's (so
// "cp a b && sync b ." is two programs, without a shell). WARMUP rounds
// (default 1) run first and are not counted. Every run must end with status
// 0, or the program stops with status 1. Exit status 2 on a usage error.
//
// Output, one line per command: name, median microseconds per run, then
// its time over the baseline's as median [lowest, highest], then the median
// and largest peak resident set in KiB (never below this program's own,
// which the system carries over into the peak of what it starts: about
// 1 MiB), and with -B the rate in MB/s at which BYTES pass in the median run.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string name;
  std::string input;                         // "-" : /dev/null
  std::vector<std::vector<char*>> programs;  // each NULL-terminated
  std::vector<double> round_seconds;         // per run, one entry per round
  std::vector<long> peaks_kib;
};

double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs one program with its standard streams set; returns its exit status
// (-1 when it could not start or was killed) and its peak memory in KiB.
int run_program(char* const* argv, const std::string& input, long* peak_kib) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input == "-" ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "interleave: cannot start %s: %s\n", argv[0], std::strerror(error));
    return -1;
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return -1;
  }
  *peak_kib = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One run of the whole chain; false when a program of it failed.
bool run_chain(Command& command, bool counted) {
  long peak = 0;
  for (std::vector<char*>& program : command.programs) {
    long this_peak = 0;
    int status = run_program(program.data(), command.input, &this_peak);
    if (status != 0) {
      std::fprintf(stderr, "interleave: %s: %s ended with status %d\n", command.name.c_str(), program[0], status);
      return false;
    }
    peak = std::max(peak, this_peak);
  }
  if (counted) command.peaks_kib.push_back(peak);
  return true;
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int usage() {
  std::fprintf(stderr,
               "usage: interleave [-r ROUNDS] [-n LOOPS] [-w WARMUP] [-B BYTES] -- NAME INPUT COMMAND [ARG...] "
               "[-- NAME INPUT COMMAND [ARG...]]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15, loops = 1, warmup = 1;
  double bytes = 0;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) return usage();
    int value = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "-r") == 0 && value > 0) rounds = value;
    else if (std::strcmp(argv[i], "-n") == 0 && value > 0) loops = value;
    else if (std::strcmp(argv[i], "-w") == 0 && value >= 0) warmup = value;
    else if (std::strcmp(argv[i], "-B") == 0 && std::atof(argv[i + 1]) > 0) bytes = std::atof(argv[i + 1]);
    else return usage();
  }
  std::vector<Command> commands;
  while (i < argc) {  // argv[i] is "--"
    ++i;
    if (i + 2 >= argc) return usage();
    Command command;
    command.name = argv[i++];
    command.input = argv[i++];
    command.programs.emplace_back();
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
      if (std::strcmp(argv[i], "&&") == 0) {
        command.programs.back().push_back(nullptr);
        command.programs.emplace_back();
      } else {
        command.programs.back().push_back(argv[i]);
      }
    }
    command.programs.back().push_back(nullptr);
    for (const std::vector<char*>& program : command.programs)
      if (program.size() < 2) return usage();
    commands.push_back(std::move(command));
  }
  if (commands.empty()) return usage();

  size_t count = commands.size();
  for (int round = 0; round < warmup + rounds; ++round) {
    bool counted = round >= warmup;
    for (size_t k = 0; k < count; ++k) {
      Command& command = commands[(k + static_cast<size_t>(round)) % count];
      double start = now_seconds();
      for (int loop = 0; loop < loops; ++loop)
        if (!run_chain(command, counted)) return 1;
      if (counted) command.round_seconds.push_back((now_seconds() - start) / loops);
    }
  }

  std::printf("%-14s %12s %24s %18s%s\n", "command", "median_us", "ratio [lowest, highest]", "peak_KiB (max)",
              bytes > 0 ? "       MB/s" : "");
  for (Command& command : commands) {
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round)
      ratios.push_back(command.round_seconds[round] / commands[0].round_seconds[round]);
    double lowest = *std::min_element(ratios.begin(), ratios.end());
    double highest = *std::max_element(ratios.begin(), ratios.end());
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%.3f [%.3f, %.3f]", median(ratios), lowest, highest);
    char peak[48];
    std::snprintf(peak, sizeof peak, "%ld (%ld)", median(command.peaks_kib),
                  *std::max_element(command.peaks_kib.begin(), command.peaks_kib.end()));
    double seconds = median(command.round_seconds);
    std::printf("%-14s %12.1f %24s %18s", command.name.c_str(), seconds * 1e6, ratio, peak);
    if (bytes > 0) std::printf(" %10.0f", bytes / seconds / 1e6);
    std::printf("\n");
  }
  return 0;
}
