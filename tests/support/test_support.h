// Shared helpers of the tests: scratch folders, whole-file reads and writes,
// shell commands, and runs of the real program with answers on standard input.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace kxtest {

// Paths of the built programs and the source tree.
inline const char* program_path() { return KXCONFIG_BINARY; }
inline const char* faults_program_path() { return KXCONFIG_FAULTS_BINARY; }
inline std::string source_path(const std::string& relative) {
  return std::string(KXCONFIG_SOURCE_DIR) + "/" + relative;
}

// A new empty folder under the system's temporary folder, removed with all
// its content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);  // throws std::runtime_error when unreadable
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);  // names, sorted, without . and ..

// Runs command with sh (the system folders /usr/sbin and /sbin added at
// the end of PATH, for the tools kept there); returns its exit status, -1
// when it could not run or was killed, and its standard output into *out
// when given.
int shell(const std::string& command, std::string* out = nullptr);
// text as one word of sh, in single quotes.
std::string quote(const std::string& text);

struct RunOptions {
  std::string cwd;                  // working folder of the child; empty: unchanged
  std::vector<std::string> env;     // NAME=value entries added to (or replacing in) the environment
  long file_size_limit = -1;        // RLIMIT_FSIZE in bytes for the child, -1: unchanged
  long address_space_limit = -1;    // RLIMIT_AS in bytes for the child, -1: unchanged
  bool keep_kxconfig_env = false;   // false: KXCONFIG_* and KXTEST_* of this process are removed
  int timeout_seconds = 60;         // the child is killed after this
  long run_as_uid = -1;             // when root: the user (and group of the same number) to run as
  std::string stdout_file;          // not empty: the child's standard output is this file (not collected)
  bool stdout_closed = false;       // the child starts with fd 1 closed
  bool stderr_into_stdout = false;  // the child's standard error is its standard output (out holds both, in order)
};

// Options for a run in the folder cwd, with env added to the environment.
inline RunOptions in_folder(const std::string& cwd, std::vector<std::string> env = {}) {
  RunOptions options;
  options.cwd = cwd;
  options.env = std::move(env);
  return options;
}
inline RunOptions in_folder(const TempDir& dir, std::vector<std::string> env = {}) {
  return in_folder(dir.path(), std::move(env));
}

// The bundled example's file examples/NAME, whole.
inline std::string example(const std::string& name) { return read_file(source_path("examples/" + name)); }
// Writes the bundled example's menu file and resident program into dir as
// kx.mnu and kxres.exe.
inline void write_example(const TempDir& dir) {
  write_file(dir.file("kx.mnu"), example("kx.mnu"));
  write_file(dir.file("kxres.exe"), example("kxres.exe"));
}

struct RunResult {
  int exit_status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;        // the signal that ended the child, or 0
  std::string out;       // everything written to standard output
  std::string err;       // everything written to standard error
};

// Whether text holds part; whether it ends with end.
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
inline bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Seconds on the monotonic clock, for the deadlines of waits.
double now_seconds();

// A child process and this process's ends of the pipes on its standard
// input, output and error.
struct Child {
  pid_t pid;
  int in, out, err;
};

// Starts program with args (argv[1..]) as options say (all but the timeout:
// the caller waits), with pipes on its standard input, output and error
// (unless the options send its output elsewhere). SIGPIPE is then ignored in
// this process. Throws std::runtime_error when it cannot fork.
Child start_child(const std::string& program, const std::vector<std::string>& args, const RunOptions& options);

// Runs program with args (argv[1..]) and stdin_text as its whole standard
// input (then end of input). Standard output and error are pipes.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& stdin_text, const RunOptions& options = {});

// Equal bytes, or a failure that names the sizes and the first difference
// (the files are binary and too long to print whole).
::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected);

// Everything the dialogue writes up to and including the save question, for
// menus whose first menu has these four colors (0 for a file without menus).
std::string prompts(int background, int selection, int hotkey, int description);

// Answers that change something and save: background 0 for every menu,
// up/down damping 3, the others empty, then "y" to the save.
inline const std::string SAVE_CHANGES = "0\n\n\n\n3\n\n\n\ny\n";

// Shorthand for the real program.
inline RunResult run_kxconfig(const std::vector<std::string>& args, const std::string& stdin_text,
                              const RunOptions& options = {}) {
  return run_program(program_path(), args, stdin_text, options);
}

}  // namespace kxtest
