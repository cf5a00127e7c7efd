/*
 * Runs a helper over two pipes with fork and execv, and speaks to it line by line. The constructor
 * keeps one end of each pipe and the pid; when a pipe or the fork fails, the fields stay at -1 and
 * the other methods pass over their work. Wait() closes the helper's input before it waits, so
 * that one reading to the end of its input can finish, and the destructor calls Wait() before it
 * closes the output.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/unit/child_process.h"

std::string HelperProgram(const std::string& name) {
  std::string self(4096, '\0');
  const ssize_t size = readlink("/proc/self/exe", self.data(), self.size());
  self.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  // When the link cannot be read, rfind gives npos, npos + 1 is 0, and the bare name is left.
  return self.substr(0, self.rfind('/') + 1) + name;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
  int in[2];
  int out[2];
  // Without close-on-exec the helper would inherit the write end of its own input and never see
  // that input end; the dup2 copies on 0, 1 and 2 stay open.
  if (pipe2(in, O_CLOEXEC) != 0) {
    return;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The helper starts with the default signals, whatever this test was
    // given: a run started with SIGINT ignored would pass that on.
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      sigaction(signal_number, &default_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the test held out[1] too, ReadLine() would wait for ever after the helper had ended.
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return;
  }
  input_ = in[1];
  output_ = out[0];
  pid_ = static_cast<long>(pid);
}

ChildProcess::~ChildProcess() {
  Wait();
  if (output_ >= 0) {
    close(static_cast<int>(output_));
  }
}

std::string ChildProcess::ReadLine() {
  std::string line;
  char c;
  ssize_t got;
  // One byte a read, so that nothing after the line end is taken from the pipe and lost to the
  // next call.
  while (output_ >= 0 &&
         ((got = read(static_cast<int>(output_), &c, 1)) == 1 || (got < 0 && errno == EINTR))) {
    if (got == 1 && c == '\n') {
      break;
    }
    if (got == 1) {
      line += c;
    }
  }
  return line;
}

void ChildProcess::WriteLine(const std::string& line) {
  const std::string bytes = line + "\n";
  if (input_ >= 0 && write(static_cast<int>(input_), bytes.data(), bytes.size()) < 0) {
    close(static_cast<int>(input_));
    input_ = -1;
  }
}

int ChildProcess::Wait() {
  if (waited_ || pid_ < 0) {
    return exit_status_;
  }
  waited_ = true;
  if (input_ >= 0) {
    close(static_cast<int>(input_));
    input_ = -1;
  }
  int status = 0;
  while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
  }
  // A helper ended by a signal gives 128 and its number, as a shell does: SIGKILL, 9, gives 137.
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_status_;
}
