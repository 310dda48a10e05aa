// The parts of the test helpers that only Linux has: scratch folders from mkdtemp, child
// processes, and root's override of permission bits.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/test_support.h"

namespace test_support {

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X's, so it needs this
  // writable copy.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vesmo-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  int pipe_fds[2];
  // Both ends close on exec, but the copy dup2 makes on stdout does not inherit that flag and
  // stays open in the program.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    // _exit skips the exit handlers and the stdio buffers copied from the parent. Codes 125 to 127
    // tell which step failed before the program could start.
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(126);
    if (options.drop_file_override && !DropFileOverride()) _exit(125);
    execvp(args[0], args.data());
    _exit(127);
  }
  // While the parent held this write end, the read in CollectChild would never reach the end.
  close(pipe_fds[1]);
  return CollectChild(child, pipe_fds[0]);
}

ChildResult CollectChild(int child_pid, int output_fd) {
  ChildResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(output_fd, buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(output_fd);
  int status = 0;
  waitpid(child_pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

void TakeWriteAway(const std::string& path) {
  struct stat st {};
  // The mask clears the three write bits and keeps the rest, so 0644 becomes 0444.
  if (stat(path.c_str(), &st) == 0) chmod(path.c_str(), st.st_mode & 07555);
}

void GiveWriteBack(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) chmod(path.c_str(), (st.st_mode & 07777) | 0200);
}

bool DropFileOverride() {
  if (geteuid() != 0) return true;
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    // A root process regains capabilities from the bounding set on exec, so clearing its own sets
    // alone would not last. This step needs CAP_SETPCAP, so it precedes the capset.
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    // Version 3 splits the sets into two 32-bit words: the quotient picks the word and the
    // remainder the bit.
    const unsigned bit = 1u << (capability % 32);
    data[capability / 32].effective &= ~bit;
    data[capability / 32].permitted &= ~bit;
    data[capability / 32].inheritable &= ~bit;
  }
  return syscall(SYS_capset, &header, data) == 0;
}

bool FileOverrideCanBeDropped(std::string* why_not) {
  // The drop cannot be undone, so it is tried in a child and the caller keeps its power.
  const pid_t child = fork();
  if (child < 0) {
    *why_not = "cannot fork";
    return false;
  }
  if (child == 0) _exit(DropFileOverride() ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *why_not =
      "running as root without CAP_SETPCAP: root's override of permission bits "
      "cannot be dropped here, so they would not stop a write";
  return false;
}

}  // namespace test_support
