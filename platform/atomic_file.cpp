#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a late write error (reported by close) can be seen.
  bool CloseChecked() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

std::string DirectoryPart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links until a path that is not one (or does not exist), so that the
// write goes to the link's target and the link itself stays a link.
std::optional<std::string> ResolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    target.resize(n);
    path = target.starts_with('/') ? target : DirectoryPart(path) + target;
  }
  return std::nullopt;  // a loop of links
}

bool ReadAll(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, n);
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // a full disk shows as an error or as no progress
    data.remove_prefix(n);
  }
  return true;
}

// Our temporaries are named ".<name>.tmp-<pid>-<random>". One is left behind only when
// its writer died between creating it and renaming it; the rename never happened, so it
// never replaced the real file. Remove those whose writer no longer runs.
std::string TemporaryPrefix(const std::string& name) { return "." + name + ".tmp-"; }

void RemoveStaleTemporaries(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return;
  const std::string prefix = TemporaryPrefix(name);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (!entry_name.starts_with(prefix)) continue;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name + prefix.size(), &end, 10);
    if (pid <= 0 || *end != '-' || pid == getpid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto mixed = static_cast<unsigned long long>(now) * 0x9E3779B97F4A7C15ull + ++counter;
  return std::to_string(getpid()) + "-" + std::to_string(mixed % 0xFFFFFFFFFFull);
}

// Fills a fresh temporary with the new content, durable on disk, with the old file's
// permission bits and owner. Returns false on any failure; the caller removes it.
bool FillTemporary(int fd, const std::string& content, const struct stat* old_file) {
  if (old_file) {
    // Only root may hand the file to another owner; others keep their own, as any
    // replace-by-rename does. Ownership first: changing it can clear set-id bits.
    if (old_file->st_uid != geteuid() || old_file->st_gid != getegid()) {
      (void)fchown(fd, old_file->st_uid, old_file->st_gid);
    }
    if (fchmod(fd, old_file->st_mode & 07777) != 0) return false;
  }
  return WriteAll(fd, content) && fsync(fd) == 0;
}

void SyncDirectory(const std::string& directory) {
  const FileDescriptor dir(open(directory.empty() ? "." : directory.c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)fsync(dir.get());
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // O_NONBLOCK: a FIFO at the path must not hang us; it is turned away below anyway.
  const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string content;
  if (!ReadAll(fd.get(), content)) return std::nullopt;
  return content;
}

bool ReplaceFileAtomically(const std::string& path,
                           const std::function<std::string(const std::string&)>& edit) {
  const std::optional<std::string> target = ResolveLinks(path);
  if (!target || target->empty() || target->ends_with('/')) return false;

  struct stat old_file {};
  bool exists = false;
  if (lstat(target->c_str(), &old_file) == 0) {
    if (!S_ISREG(old_file.st_mode)) return false;
    exists = true;
  } else if (errno != ENOENT) {
    return false;
  }

  std::string current;
  if (exists) {
    // The rename below would get round a write-protected file, so ask the file itself
    // whether it may be written: opening it for writing (no truncation) is the check the
    // system makes for an ordinary write, root's override included.
    {
      const FileDescriptor probe(open(target->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
      if (probe.get() < 0) return false;
    }
    const FileDescriptor in(open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    // Content we cannot read would be lost by the rewrite: refuse instead.
    if (in.get() < 0 || fstat(in.get(), &old_file) != 0 || !ReadAll(in.get(), current)) {
      return false;
    }
  }
  const std::string content = edit(current);

  const std::string directory = DirectoryPart(*target);
  const std::string name = NamePart(*target);
  RemoveStaleTemporaries(directory, name);

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = directory + TemporaryPrefix(name) + UniqueSuffix();
    // A new file gets the usual 0666 less the umask; an existing file's bits follow.
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
              exists ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  FileDescriptor out(fd);
  const bool filled = FillTemporary(out.get(), content, exists ? &old_file : nullptr);
  if (!out.CloseChecked() || !filled || rename(temporary.c_str(), target->c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  SyncDirectory(directory);
  return true;
}

}  // namespace platform
