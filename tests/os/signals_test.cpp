// The signal handlers: a death by the signal after the clean-ups, a real
// stop with the terminal's owner told before and after, resizes passed on,
// and reads that a stop, a continue or a resize never break.
#include "os/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int report_fd = -1;

void report(char what) {
  ssize_t ignored = write(report_fd, &what, 1);
  (void)ignored;
}

void cleanup_a() { report('a'); }
void cleanup_b() { report('b'); }
void before_stop() { report('s'); }
void after_continue() { report('c'); }
void after_resize() { report('r'); }

// What the child reported so far (waits until count bytes came).
std::string reports(int fd, size_t count) {
  std::string text;
  char c;
  while (text.size() < count && read(fd, &c, 1) == 1) text += c;
  return text;
}

TEST(Signals, TheCleanUpsRunNewestFirstThenTheProcessDiesByTheSignal) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      report_fd = pipe_fds[1];
      os_signals_install();
      os_signals_add_cleanup(cleanup_a);
      os_signals_add_cleanup(cleanup_b);
      report('.');
      for (;;) pause();
    }
    close(pipe_fds[1]);
    EXPECT_EQ(reports(pipe_fds[0], 1), ".");
    kill(pid, signal_number);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(reports(pipe_fds[0], 2), "ba");
    close(pipe_fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), signal_number);
  }
}

TEST(Signals, AStopIsRealAndTheTerminalsOwnerIsToldBeforeAndAfter) {
  int pipe_fds[2], input_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(pipe(input_fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, with the test in another group of the session:
    // the kernel drops stop signals sent to an orphaned group.
    setpgid(0, 0);
    report_fd = pipe_fds[1];
    close(input_fds[1]);
    os_signals_set_terminal_hooks({before_stop, after_continue, after_resize});
    report('.');
    // The wait for input goes on through every signal below: none of them
    // may end it early.
    char c = 0;
    ssize_t n = read(input_fds[0], &c, 1);
    report(n == 1 ? c : '!');
    _exit(0);
  }
  close(pipe_fds[1]);
  close(input_fds[0]);
  EXPECT_EQ(reports(pipe_fds[0], 1), ".");
  for (int stop_signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE("signal " + std::to_string(stop_signal));
    kill(pid, stop_signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(WSTOPSIG(status), stop_signal);
    EXPECT_EQ(reports(pipe_fds[0], 1), "s");
    kill(pid, SIGCONT);
    EXPECT_EQ(reports(pipe_fds[0], 1), "c");
  }
  // A stop the program cannot catch is followed by the continue all the same.
  kill(pid, SIGSTOP);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  kill(pid, SIGCONT);
  EXPECT_EQ(reports(pipe_fds[0], 1), "c");
  kill(pid, SIGWINCH);
  EXPECT_EQ(reports(pipe_fds[0], 1), "r");
  ASSERT_EQ(write(input_fds[1], "x", 1), 1);
  EXPECT_EQ(reports(pipe_fds[0], 1), "x") << "the read was broken by a signal";
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(pipe_fds[0]);
  close(input_fds[1]);
}

}  // namespace
