/*
 * Keeps file access in UTF-8 strings by turning each path into a filesystem path on entry and back
 * again for names handed out. Reading, writing, listing, probing and clearing a scratch tree build
 * on that conversion. Reads and writes throw on failure, while cleanup ignores errors.
 */
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test_support {

fs::path PathFromUtf8(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Tests write-protect parts of the tree; open it up again so it can be removed.
  for (auto it = fs::recursive_directory_iterator(PathFromUtf8(path_), ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions follows links, so a link is skipped to leave its target alone. A folder
    // is opened up here before the increment steps into it.
    if (!it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(PathFromUtf8(path_), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(PathFromUtf8(path_), ignored);
}

std::vector<std::string> ScratchDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(PathFromUtf8(path_))) {
    names.push_back(Utf8FromPath(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Small writes sit in the buffer, so a full disk may show only at this flush; the destructor
  // would swallow the error.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool CanMakeFileIn(const std::string& directory) {
  const fs::path probe = PathFromUtf8(directory) / "write-probe";
  // The temporary stream closes at the end of this statement, before the probe is removed.
  const bool made = std::ofstream(probe).is_open();
  std::error_code ignored;
  fs::remove(probe, ignored);
  return made;
}

}  // namespace test_support
