// What a whole-file rewrite needs of Linux (see file_rewrite_system.h): the file reached by
// handles (platform/base/file_reach_linux.h), descriptors read and written at given offsets,
// temporaries locked while in use, and a rename in the folder the file was reached in.
#include "platform/profile/file_rewrite_linux.h"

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

#include "platform/base/file_reach_linux.h"
#include "platform/base/unique_fd_linux.h"
#include "platform/profile/file_rewrite.h"
#include "platform/profile/file_rewrite_system.h"

namespace platform {
namespace {

// Every open here: no controlling terminal, not inherited, and never a wait for the other
// end of a FIFO or for a device.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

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
  UniqueFd fd_;
};

// Our temporaries are named ".<name>.tmp-<pid>-<random>". A writer holds an exclusive lock
// on its temporary from just after making it until it has been renamed or removed; the
// lock goes with the writer's death, wherever that writer runs (another PID namespace, or
// another machine sharing the folder). A temporary whose lock can be taken is therefore
// one that a dead writer left behind, and it never replaced the real file.
std::string TemporaryPrefix(const std::string& name) { return "." + name + ".tmp-"; }

void RemoveStaleTemporaries(int folder, const std::string& name) {
  // Listing needs the folder open for reading; one we may only pass through is left as it is.
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | kOpenFlags);
  DIR* dir = listed < 0 ? nullptr : fdopendir(listed);
  if (!dir) {
    if (listed >= 0) close(listed);
    return;
  }
  const std::string prefix = TemporaryPrefix(name);
  while (const dirent* entry = readdir(dir)) {
    if (!std::string_view(entry->d_name).starts_with(prefix)) continue;
    const UniqueFd fd(openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | kOpenFlags));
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

void SyncFolder(int folder) {
  const UniqueFd dir(openat(folder, ".", O_RDONLY | O_DIRECTORY | kOpenFlags));
  if (dir) (void)fsync(dir.get());
}

// A locked temporary beside the target, in the target's folder as it was reached. The
// lock goes with the descriptor, after the rename: until then the temporary is ours.
class LockedTemporary : public rewrite::Temporary {
 public:
  LockedTemporary(int fd, int folder, std::string name, std::string target)
      : file_(fd), folder_(folder), name_(std::move(name)), target_(std::move(target)) {}

  int fd() const { return file_.fd(); }
  rewrite::File& Content() override { return file_; }

  bool Replace() override {
    if (renameat(folder_, name_.c_str(), folder_, target_.c_str()) != 0) {
      Discard();
      return false;
    }
    file_.CloseChecked();
    SyncFolder(folder_);
    return true;
  }

  void Discard() override { unlinkat(folder_, name_.c_str(), 0); }

 private:
  DescriptorFile file_;
  int folder_;  // the target's, which outlives this
  std::string name_;
  std::string target_;
};

// A fresh temporary beside the target name in folder, locked; nullptr when none can be
// made, and errno then tells why. Made new, never through a link.
std::unique_ptr<LockedTemporary> MakeLockedTemporary(int folder, const std::string& target,
                                                     mode_t mode) {
  RemoveStaleTemporaries(folder, target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = TemporaryPrefix(target) + UniqueSuffix();
    const int fd = openat(folder, temporary.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    auto made = std::make_unique<LockedTemporary>(fd, folder, std::move(temporary), target);
    // Between making and locking it, a cleaner may have taken it for a dead writer's:
    // then it is gone from the folder, and we start again under another name.
    struct stat st {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return made;
  }
  errno = EEXIST;
  return nullptr;
}

// The file as reached by the rule, opened once for reading and writing: that asks the file
// itself whether it may be written (a rename would get round a write-protected file) and
// whether it can be read (content we cannot read would be lost by a rewrite). The
// temporary is made and renamed in the folder the file was reached in.
class LinuxTarget : public rewrite::Target {
 public:
  LinuxTarget(Readers readers, bool in_place_allowed)
      : readers_(readers), in_place_allowed_(in_place_allowed) {}

  // False when the path cannot be rewritten.
  bool Open(const std::string& path, const ReachRule& rule) {
    std::optional<ReachedFile> reached = ReachFile(path, rule, O_RDWR);
    if (!reached) return false;
    folder_ = std::move(reached->folder);
    name_ = std::move(reached->name);
    if (!reached->file) return true;
    file_ = std::make_unique<DescriptorFile>(reached->file.release());
    return fstat(file_->fd(), &old_file_) == 0;
  }

  rewrite::File* Existing() override { return file_.get(); }
  int Descriptor() override { return file_ ? file_->fd() : -1; }
  bool HasOtherLinks() override { return in_place_allowed_ && file_ && old_file_.st_nlink > 1; }

  std::unique_ptr<rewrite::Temporary> MakeTemporary(bool& refused) override {
    // A new file gets the usual 0666 less the umask unless asked otherwise; an existing
    // file's bits follow.
    const bool keep_umask = !file_ && readers_ == Readers::kAsBefore;
    std::unique_ptr<LockedTemporary> temporary =
        MakeLockedTemporary(folder_.get(), name_, keep_umask ? 0666 : 0600);
    if (!temporary) {
      refused = in_place_allowed_ && (errno == EACCES || errno == EPERM);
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
  bool in_place_allowed_;
  UniqueFd folder_;
  std::string name_;
  std::unique_ptr<DescriptorFile> file_;
  struct stat old_file_ {};
};

}  // namespace

std::unique_ptr<rewrite::Target> rewrite::OpenTarget(const std::string& path, Readers readers) {
  auto target = std::make_unique<LinuxTarget>(readers, /*in_place_allowed=*/true);
  return target->Open(path, ProcessReachRule()) ? std::move(target) : nullptr;
}

bool WriteNewWholeFile(const std::string& path, std::string_view content, Readers readers,
                       const ReachRule& rule) {
  LinuxTarget target(readers, /*in_place_allowed=*/false);
  return target.Open(path, rule) && rewrite::RewriteTarget(target, [content](int) {
           return Splice{0, Splice::kToEnd, std::string(content)};
         });
}

int OpenRegularFileForReading(const std::string& path) {
  std::optional<ReachedFile> reached = ReachFile(path, ProcessReachRule(), O_RDONLY);
  return reached ? reached->file.release() : -1;
}

// A file we may not read is there all the same: it is only held, not opened for reading.
bool RegularFileExists(const std::string& path) {
  const std::optional<ReachedFile> reached = ReachFile(path, ProcessReachRule(), O_PATH);
  return reached && reached->file;
}

}  // namespace platform
