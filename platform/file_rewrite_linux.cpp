#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>

#include "platform/file_rewrite.h"
#include "platform/file_rewrite_system.h"

namespace platform {
namespace {

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Closes now so that a late write error (reported by close) can be seen.
  bool CloseChecked() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

constexpr std::size_t kCopyChunk = 64 * 1024;

// Every open here: no controlling terminal, not inherited, and never a wait for the other
// end of a FIFO or for a device.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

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
    std::string target(st.st_size > 0 && st.st_size < 65536 ? st.st_size + 1 : 4096, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    target.resize(n);
    path = target.starts_with('/') ? target : DirectoryPart(path) + target;
  }
  return std::nullopt;  // a loop of links
}

bool WriteAllAt(int fd, std::string_view data, std::uint64_t offset) {
  while (!data.empty()) {
    const ssize_t n = pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // a full disk shows as an error or as no progress
    data.remove_prefix(n);
    offset += n;
  }
  return true;
}

// Reads up to size bytes at offset; fewer only at the end of the file.
ssize_t ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += n;
  }
  return static_cast<ssize_t>(got);
}

// Copies the bytes of in from offset up to end (kToEnd: the end of the file) to the end of
// out, through a buffer of fixed size.
bool CopyRange(int in, std::uint64_t offset, std::uint64_t end, int out,
               std::uint64_t& out_offset) {
  char buffer[kCopyChunk];
  while (offset < end) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, end - offset));
    const ssize_t n = ReadAt(in, buffer, want, offset);
    if (n < 0) return false;
    if (n == 0) return end == Splice::kToEnd;  // the file was shorter than planned
    if (!WriteAllAt(out, std::string_view(buffer, n), out_offset)) return false;
    offset += n;
    out_offset += n;
  }
  return true;
}

// Our temporaries are named ".<name>.tmp-<pid>-<random>". A writer holds an exclusive lock
// on its temporary from just after making it until it has been renamed or removed; the
// lock goes with the writer's death, wherever that writer runs (another PID namespace, or
// another machine sharing the folder). A temporary whose lock can be taken is therefore
// one that a dead writer left behind, and it never replaced the real file.
std::string TemporaryPrefix(const std::string& name) { return "." + name + ".tmp-"; }

void RemoveStaleTemporaries(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return;
  const std::string prefix = TemporaryPrefix(name);
  while (const dirent* entry = readdir(dir)) {
    if (!std::string_view(entry->d_name).starts_with(prefix)) continue;
    const FileDescriptor fd(openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | kOpenFlags));
    struct stat opened {};
    if (fd.get() < 0 || fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its writer is still at work
    // Remove it only if the name still means the file we hold locked.
    struct stat named {};
    if (fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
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

// A fresh temporary beside the target, locked. Sets fd to -1 when none can be made;
// errno then tells why.
void MakeTemporary(const std::string& target, mode_t mode, FileDescriptor& fd,
                   std::string& temporary) {
  const std::string directory = DirectoryPart(target);
  const std::string name = NamePart(target);
  RemoveStaleTemporaries(directory, name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = directory + TemporaryPrefix(name) + UniqueSuffix();
    fd.reset(open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, mode));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return;
    }
    // Between making and locking it, a cleaner may have taken it for a dead writer's:
    // then it is gone from the folder, and we start again under another name.
    struct stat st {};
    if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && fstat(fd.get(), &st) == 0 && st.st_nlink > 0) {
      return;
    }
  }
  fd.reset(-1);
  errno = EEXIST;
}

void SyncDirectory(const std::string& directory) {
  const FileDescriptor dir(
      open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags));
  if (dir.get() >= 0) (void)fsync(dir.get());
}

// The new content in a fresh temporary (durable, with the old file's permission bits and
// owner), which then takes the target's name. The target was opened before; in is its
// descriptor, or -1 when there is none yet.
bool ReplaceThroughTemporary(int in, const struct stat* old_file, const Splice& splice,
                             const std::string& target, FileDescriptor& out,
                             const std::string& temporary) {
  bool ok = true;
  if (old_file) {
    // Only root may hand the file to another owner; others keep their own, as any
    // replace-by-rename does. Ownership first: changing it can clear set-id bits.
    if (old_file->st_uid != geteuid() || old_file->st_gid != getegid()) {
      (void)fchown(out.get(), old_file->st_uid, old_file->st_gid);
    }
    ok = fchmod(out.get(), old_file->st_mode & 07777) == 0;
  }
  std::uint64_t written = 0;
  if (ok && in >= 0) ok = CopyRange(in, 0, splice.begin, out.get(), written);
  ok = ok && WriteAllAt(out.get(), splice.text, written);
  written += splice.text.size();
  if (ok && in >= 0 && splice.end != Splice::kToEnd) {
    ok = CopyRange(in, splice.end, Splice::kToEnd, out.get(), written);
  }
  ok = ok && fsync(out.get()) == 0;
  // The lock goes with the descriptor, after the rename: until then the temporary is ours.
  if (!ok || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  out.CloseChecked();
  SyncDirectory(DirectoryPart(target));
  return true;
}

// Rewrites the file through its own descriptor: the bytes after the splice move to their
// new place (from the end when they move back, from the front when they move forward),
// the new text goes in, and the file is cut to its new length and synced.
//
// This gives up the promise that a crash, a kill or a full disk in the middle leaves the
// old or the new content: a write stopped half-way leaves a torn file. It is still the
// better choice where it is used: without a temporary (a folder we may not write in, but a
// file we may) the atomic way cannot save at all, and a rename would cut a hard link
// away from the file the other names still show, so the save would silently not reach
// them. A save that changes no length (the usual "0" to "1") is a single small write.
bool RewriteInPlace(int fd, const Splice& splice) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t end = splice.end == Splice::kToEnd ? size : std::min(splice.end, size);
  if (splice.begin > end) return false;
  const std::uint64_t tail = size - end;
  const std::uint64_t new_end = splice.begin + splice.text.size();
  // A growing file gets its room and its length first, so that a full disk or a file size
  // limit says so before any byte has moved (a write across the limit would be cut short
  // half-way).
  if (new_end > end) {
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size),
                  static_cast<off_t>(new_end - end)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
      return false;
    }
    if (ftruncate(fd, static_cast<off_t>(new_end + tail)) != 0) return false;
  }
  char buffer[kCopyChunk];
  for (std::uint64_t moved = 0; moved < tail && new_end != end;) {
    const std::uint64_t n = std::min<std::uint64_t>(kCopyChunk, tail - moved);
    // Moving back (the text grew): the last bytes first, so none is overwritten unread.
    const std::uint64_t from = new_end > end ? size - moved - n : end + moved;
    if (ReadAt(fd, buffer, n, from) != static_cast<ssize_t>(n)) return false;
    if (!WriteAllAt(fd, std::string_view(buffer, n), from - end + new_end)) return false;
    moved += n;
  }
  return WriteAllAt(fd, splice.text, splice.begin) &&
         ftruncate(fd, static_cast<off_t>(new_end + tail)) == 0 && fsync(fd) == 0;
}

}  // namespace

bool RewriteFileUnguarded(const std::string& path,
                          const std::function<std::optional<Splice>(int fd)>& plan) {
  if (!path.starts_with('/')) return false;
  const std::optional<std::string> target = ResolveLinks(path);
  if (!target || target->empty() || target->ends_with('/')) return false;

  // Opened once, for reading and writing: that asks the file itself whether it may be
  // written (a rename would get round a write-protected file) and whether it can be read
  // (content we cannot read would be lost by a rewrite). A link put at the name since it
  // was resolved is refused rather than followed.
  FileDescriptor file(open(target->c_str(), O_RDWR | O_NOFOLLOW | kOpenFlags));
  struct stat old_file {};
  if (file.get() >= 0) {
    if (fstat(file.get(), &old_file) != 0 || !S_ISREG(old_file.st_mode)) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  const bool exists = file.get() >= 0;

  const std::optional<Splice> splice = plan(file.get());
  if (!splice) return false;

  FileDescriptor temporary_fd;
  std::string temporary;
  // A new file gets the usual 0666 less the umask; an existing file's bits follow.
  if (!exists || old_file.st_nlink == 1) {
    MakeTemporary(*target, exists ? 0600 : 0666, temporary_fd, temporary);
  }
  if (temporary_fd.get() >= 0) {
    return ReplaceThroughTemporary(file.get(), exists ? &old_file : nullptr, *splice, *target,
                                   temporary_fd, temporary);
  }
  // Only where the folder refuses us a new file: a full disk or too many open files are
  // no reason to give up the atomic replacement, and the save fails instead.
  const bool refused = errno == EACCES || errno == EPERM;
  return exists && (old_file.st_nlink > 1 || refused) && RewriteInPlace(file.get(), *splice);
}

int OpenRegularFileForReading(const std::string& path) {
  if (!path.starts_with('/')) return -1;
  const int fd = open(path.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool RegularFileExists(const std::string& path) {
  struct stat st {};
  return path.starts_with('/') && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
