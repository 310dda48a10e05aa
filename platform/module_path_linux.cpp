#include "platform/module_path_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/file_reach_linux.h"
#include "platform/module_path.h"

namespace platform {
namespace {

// The kernel's link names the executable itself, whatever the working directory or argv[0]
// of the process say. Grows the buffer until the name fits; empty when it cannot be read.
std::string KernelProgramName() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string RunningProgramPath(const std::string& kernel_name, const struct stat& running) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (!kernel_name.ends_with(kDeleted)) return kernel_name;
  struct stat st {};
  if (stat(kernel_name.c_str(), &st) == 0 && st.st_dev == running.st_dev &&
      st.st_ino == running.st_ino) {
    return kernel_name;
  }
  // Reached on a way of folders that only the running file's owner or root may change, and
  // not a link: whoever planted one could point it elsewhere later.
  const std::string name = kernel_name.substr(0, kernel_name.size() - kDeleted.size());
  const ReachRule owners{running.st_uid, /*folder_users_alone=*/false,
                         /*follow_users_link=*/false};
  const std::optional<ReachedFile> reached = ReachFile(name, owners, O_PATH);
  if (!reached || !reached->file || fstat(reached->file.get(), &st) != 0 ||
      (st.st_uid != running.st_uid && st.st_uid != 0)) {
    return {};
  }
  return name;
}

std::string ModuleFileName() {
  const std::string name = KernelProgramName();
  // The link leads to the file that runs, also when it has no name any more.
  struct stat running {};
  if (name.empty() || stat("/proc/self/exe", &running) != 0) return name;
  return RunningProgramPath(name, running);
}

// The folder is the one the program started from, also when its file has gone since.
std::string ModuleDirectory() {
  const std::string file = KernelProgramName();
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return file.substr(0, slash + 1);
}

}  // namespace platform
