// A helper program that a test starts and talks to through its standard
// input and output (its standard error goes to its output too). One file for
// each platform: child_process_posix.cpp, child_process_win32.cpp.
#ifndef DBUPGRADE_TESTS_UNIT_CHILD_PROCESS_H_
#define DBUPGRADE_TESTS_UNIT_CHILD_PROCESS_H_

#include <cstdint>
#include <string>
#include <vector>

// The path of a helper program built beside the test program ("hold_file"
// is hold_file.exe on Windows).
std::string HelperProgram(const std::string& name);

class ChildProcess {
 public:
  // Starts `program`, a path, with `arguments`, in the current folder.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // Wait()s when not done yet

  long pid() const { return pid_; }

  // One line of its output without its line end; "" once its output ends.
  std::string ReadLine();
  void WriteLine(const std::string& line);

  // Ends its input and waits for it to end; its exit status, -1 when it
  // could not be started.
  int Wait();

 private:
  std::intptr_t input_ = -1;                     // its standard input, written here
  std::intptr_t output_ = -1;                    // its standard output, read here
  [[maybe_unused]] std::intptr_t process_ = -1;  // Windows' process handle
  long pid_ = -1;
  int exit_status_ = -1;
  bool waited_ = false;
};

#endif  // DBUPGRADE_TESTS_UNIT_CHILD_PROCESS_H_
