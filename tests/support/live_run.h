// A run of a program that the test talks to while it runs: the answers go
// in one by one, so that a test can act between two of them (swap a file,
// start a second run) while the program waits for the next line.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/test_support.h"

namespace kxtest {

class LiveRun {
 public:
  // Starts program with args as run_program does with options (its timeout
  // aside: wait_for and finish have their own).
  LiveRun(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});
  ~LiveRun();  // kills the program if finish was never called
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  // Reads standard output until it holds text (true) or timeout_seconds pass
  // or the program ends (false).
  bool wait_for(const std::string& text, int timeout_seconds = 30);
  // Writes text to the program's standard input.
  void send(const std::string& text);
  // Sends rest, ends the input and collects everything until the program ends.
  RunResult finish(const std::string& rest = "");
  const std::string& out() const { return result_.out; }
  pid_t pid() const { return pid_; }

 private:
  bool pump(int timeout_ms);  // reads what is there; false once both outputs ended
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  RunResult result_;
};

}  // namespace kxtest
