#pragma once

#include <string>
#include <vector>

// Helpers shared by the platform tests: scratch directories, whole-file access and child
// processes.
namespace platform_test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries in the directory, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

struct ChildResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string output;  // what it wrote to stdout
};

// Runs argv[0] (searched in PATH) with the arguments, optionally in another working
// directory, and waits for it.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& working_dir = {});

// The command prefix that takes root's power to override permission bits away from a
// child, so that "cannot write here" holds for it. Empty when we are not root (the bits
// already apply). Sets *why_not and returns false when no such child can be made.
bool PermissionsEnforcingPrefix(std::vector<std::string>& prefix, std::string* why_not);

}  // namespace platform_test
