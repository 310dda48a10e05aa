// What a whole-file rewrite needs of Linux (see file_rewrite_system.h): descriptors read
// and written at given offsets, temporaries locked while in use, and a rename.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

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

// A descriptor read and written at given offsets.
class DescriptorFile : public rewrite::File {
 public:
  explicit DescriptorFile(int fd) : fd_(fd) {}
  int fd() const { return fd_.get(); }
  bool CloseChecked() { return fd_.CloseChecked(); }

  bool Size(std::uint64_t& size) override {
    struct stat st {};
    if (fstat(fd_.get(), &st) != 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
  }

  std::int64_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) override {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n =
          pread(fd_.get(), buffer + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      got += n;
    }
    return static_cast<std::int64_t>(got);
  }

  bool WriteAt(std::string_view data, std::uint64_t offset) override {
    while (!data.empty()) {
      const ssize_t n = pwrite(fd_.get(), data.data(), data.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // a full disk shows as an error or as no progress
      data.remove_prefix(n);
      offset += n;
    }
    return true;
  }

  bool SetLength(std::uint64_t length) override {
    std::uint64_t size = 0;
    if (!Size(size)) return false;
    // The room first, where the file system can give it ahead.
    if (length > size &&
        fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size),
                  static_cast<off_t>(length - size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
      return false;
    }
    return ftruncate(fd_.get(), static_cast<off_t>(length)) == 0;
  }

  bool Sync() override { return fsync(fd_.get()) == 0; }

 private:
  FileDescriptor fd_;
};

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

void SyncDirectory(const std::string& directory) {
  const FileDescriptor dir(
      open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags));
  if (dir.get() >= 0) (void)fsync(dir.get());
}

// A locked temporary beside the target. The lock goes with the descriptor, after the
// rename: until then the temporary is ours.
class LockedTemporary : public rewrite::Temporary {
 public:
  LockedTemporary(int fd, std::string path, std::string target)
      : file_(fd), path_(std::move(path)), target_(std::move(target)) {}

  int fd() const { return file_.fd(); }
  rewrite::File& Content() override { return file_; }

  bool Replace() override {
    if (rename(path_.c_str(), target_.c_str()) != 0) {
      Discard();
      return false;
    }
    file_.CloseChecked();
    SyncDirectory(DirectoryPart(target_));
    return true;
  }

  void Discard() override { unlink(path_.c_str()); }

 private:
  DescriptorFile file_;
  std::string path_;
  std::string target_;
};

// A fresh temporary beside the target, locked; nullptr when none can be made, and errno
// then tells why.
std::unique_ptr<LockedTemporary> MakeLockedTemporary(const std::string& target, mode_t mode) {
  RemoveStaleTemporaries(DirectoryPart(target), NamePart(target));
  const std::string prefix = DirectoryPart(target) + TemporaryPrefix(NamePart(target));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = prefix + UniqueSuffix();
    const int fd =
        open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    auto made = std::make_unique<LockedTemporary>(fd, std::move(temporary), target);
    // Between making and locking it, a cleaner may have taken it for a dead writer's:
    // then it is gone from the folder, and we start again under another name.
    struct stat st {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return made;
  }
  errno = EEXIST;
  return nullptr;
}

// The file at the end of the links, opened once for reading and writing: that asks the
// file itself whether it may be written (a rename would get round a write-protected file)
// and whether it can be read (content we cannot read would be lost by a rewrite).
class LinuxTarget : public rewrite::Target {
 public:
  explicit LinuxTarget(Readers readers) : readers_(readers) {}

  // False when the path cannot be rewritten. A link put at the name since it was resolved
  // is refused rather than followed.
  bool Open(const std::string& path) {
    if (!path.starts_with('/')) return false;
    const std::optional<std::string> resolved = ResolveLinks(path);
    if (!resolved || resolved->empty() || resolved->ends_with('/')) return false;
    path_ = *resolved;
    const int fd = open(path_.c_str(), O_RDWR | O_NOFOLLOW | kOpenFlags);
    if (fd < 0) return errno == ENOENT;
    file_ = std::make_unique<DescriptorFile>(fd);
    return fstat(fd, &old_file_) == 0 && S_ISREG(old_file_.st_mode);
  }

  rewrite::File* Existing() override { return file_.get(); }
  int Descriptor() override { return file_ ? file_->fd() : -1; }
  bool HasOtherLinks() override { return file_ && old_file_.st_nlink > 1; }

  std::unique_ptr<rewrite::Temporary> MakeTemporary(bool& refused) override {
    // A new file gets the usual 0666 less the umask unless asked otherwise; an existing
    // file's bits follow.
    const bool keep_umask = !file_ && readers_ == Readers::kAsBefore;
    std::unique_ptr<LockedTemporary> temporary =
        MakeLockedTemporary(path_, keep_umask ? 0666 : 0600);
    if (!temporary) {
      refused = errno == EACCES || errno == EPERM;
      return nullptr;
    }
    if (file_) {
      // Only root may hand the file to another owner; others keep their own, as any
      // replace-by-rename does. Ownership first: changing it can clear set-id bits.
      if (old_file_.st_uid != geteuid() || old_file_.st_gid != getegid()) {
        (void)fchown(temporary->fd(), old_file_.st_uid, old_file_.st_gid);
      }
    }
    if (!keep_umask && fchmod(temporary->fd(), Mode()) != 0) {
      temporary->Discard();
      return nullptr;
    }
    return temporary;
  }

  bool SetPermissions() override {
    return readers_ == Readers::kAsBefore || fchmod(file_->fd(), Mode()) == 0;
  }

  // A rename replaces a file that is still open as well; ours closes with the target.
  void CloseExisting() override {}

 private:
  // The permission bits the rewritten file gets, where they are set.
  mode_t Mode() const { return readers_ == Readers::kEveryone ? 0644 : old_file_.st_mode & 07777; }

  Readers readers_;
  std::string path_;
  std::unique_ptr<DescriptorFile> file_;
  struct stat old_file_ {};
};

}  // namespace

std::unique_ptr<rewrite::Target> rewrite::OpenTarget(const std::string& path, Readers readers) {
  auto target = std::make_unique<LinuxTarget>(readers);
  return target->Open(path) ? std::move(target) : nullptr;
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
