#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Helpers shared by the tests: scratch directories, whole-file access, child processes,
// and taking root's power over permission bits away.
namespace test_support {

// A fresh directory under $TMPDIR (or /tmp; on Windows the user's temporary folder), removed with
// everything in it at the end, whatever permissions the test left on it.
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

// Paths are UTF-8 in the program, whatever the system's own code page.
std::filesystem::path PathFromUtf8(const std::string& path);
std::string Utf8FromPath(const std::filesystem::path& path);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// Takes the right to write the file or folder away from everyone (from a folder: the right
// to make or remove names in it), or gives it back to the owner. Root still writes unless
// it has given up its override of permission bits (see without_file_override.sh). Wine
// keeps no access rights of its own for folders: there the system's chmod is started.
void TakeWriteAway(const std::string& path);
void GiveWriteBack(const std::string& path);
// Whether a new file can be made in the folder now; a test that needs a refusal checks it
// has one.
bool CanMakeFileIn(const std::string& directory);

#ifndef _WIN32
// Root ignores permission bits, and the tests run as root in CI. Where a test needs
// "cannot write here" to hold, the code under test runs in a child process that has given
// that power up: DropFileOverride() takes it from the calling process for good, and from
// every program it starts (it leaves the capability bounding set). Returns true when not
// root (the bits already apply). Call it only in a child process.
bool DropFileOverride();
// Whether DropFileOverride() works here; sets *why_not (the reason to skip) when not.
bool FileOverrideCanBeDropped(std::string* why_not);

struct ChildResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string output;  // what it wrote to stdout
};

struct ChildOptions {
  std::string working_dir;  // empty: ours
  bool drop_file_override = false;
};

// Runs argv[0] (searched in PATH) with the arguments and waits for it.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});
// For a child already forked: reads what it writes to output_fd (the read end of its
// output pipe, whose write end the caller has closed) until the end, closes output_fd and
// waits for the child.
ChildResult CollectChild(int child_pid, int output_fd);
#endif

}  // namespace test_support
