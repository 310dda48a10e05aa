// Walking to a file by handles, judging each folder on what was opened (file_reach_linux.h).
#include "platform/base/file_reach_linux.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// More links than this on one walk is a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

// Every open here: not inherited, no controlling terminal, no wait on a FIFO or device.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The permission bit of an ACL entry that lets its holder write.
constexpr std::uint16_t kAclWrite = 2;

// The tags of the entries of a POSIX ACL as Linux stores it in its extended attribute: a
// little-endian version (2), then entries of a tag, the permission bits and an id.
enum AclTag : std::uint16_t {
  kUserObj = 0x01,
  kUser = 0x02,
  kGroupObj = 0x04,
  kGroup = 0x08,
  kMask = 0x10,
  kOther = 0x20,
};

struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id;
};

std::uint32_t LittleEndian(const unsigned char* bytes, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// The ACL in the extended attribute name of the file at fd: nothing when it has none (its
// mode bits say all), false when it cannot be told.
bool ReadAcl(int fd, const char* name, std::vector<AclEntry>& entries) {
  entries.clear();
  unsigned char buffer[4 + 8 * 256];
  ssize_t size = fgetxattr(fd, name, buffer, sizeof buffer);
  if (size < 0 && errno == EBADF) {
    // A folder we may only pass through is held as a path handle, which the call does not
    // take; its name in /proc still means the very folder held.
    const std::string held = "/proc/self/fd/" + std::to_string(fd);
    size = getxattr(held.c_str(), name, buffer, sizeof buffer);
  }
  if (size < 0) return errno == ENODATA || errno == ENOTSUP;
  if (size < 4 || (size - 4) % 8 != 0 || LittleEndian(buffer, 4) != 2) return false;
  for (ssize_t at = 4; at < size; at += 8) {
    entries.push_back({static_cast<std::uint16_t>(LittleEndian(buffer + at, 2)),
                       static_cast<std::uint16_t>(LittleEndian(buffer + at + 2, 2)),
                       LittleEndian(buffer + at + 4, 4)});
  }
  return true;
}

// A group that nobody but the user is in: the user's own, in the scheme where every user
// has a group of their name. Nobody else may have it, neither in its list of members nor
// as their own group.
bool GroupIsUsersAlone(gid_t gid, uid_t user) {
  std::string user_name;
  if (const passwd* account = getpwuid(user); account && account->pw_gid == gid) {
    user_name = account->pw_name;
  } else {
    return false;
  }
  const group* entry = getgrgid(gid);
  if (!entry || user_name != entry->gr_name || (entry->gr_mem && entry->gr_mem[0])) return false;
  bool shared = false;
  setpwent();
  while (const passwd* other = getpwent()) {
    if (other->pw_gid == gid && other->pw_uid != user) {
      shared = true;
      break;
    }
  }
  endpwent();
  return !shared;
}

// Whether an entry lets someone other than user and the owner write, its group entries
// limited by mask.
bool EntryLetsOthersWrite(const AclEntry& entry, std::uint16_t mask, gid_t owning_group,
                          uid_t user) {
  switch (entry.tag) {
    case kUser:
      return (entry.perm & mask & kAclWrite) && entry.id != user;
    case kGroupObj:
      return (entry.perm & mask & kAclWrite) && !GroupIsUsersAlone(owning_group, user);
    case kGroup:
      return (entry.perm & mask & kAclWrite) && !GroupIsUsersAlone(entry.id, user);
    case kOther:
      return entry.perm & kAclWrite;
    default:
      return false;
  }
}

bool AclLetsOthersWrite(const std::vector<AclEntry>& acl, gid_t owning_group, uid_t user) {
  std::uint16_t mask = 7;
  for (const AclEntry& entry : acl) {
    if (entry.tag == kMask) mask = entry.perm;
  }
  for (const AclEntry& entry : acl) {
    if (EntryLetsOthersWrite(entry, mask, owning_group, user)) return true;
  }
  return false;
}

// Whether what is made in the folder at fd gets an ACL that lets others write it.
bool OthersMayWriteWhatIsMade(int fd, const struct stat& st, uid_t user) {
  std::vector<AclEntry> acl;
  if (!ReadAcl(fd, "system.posix_acl_default", acl)) return true;
  return AclLetsOthersWrite(acl, st.st_gid, user);
}

bool IsUsersOrRoots(uid_t owner, uid_t user) { return owner == user || owner == 0; }

// A folder the walk may pass through: the user's or root's, and nobody else may move what
// is in it.
bool MayPass(int fd, const struct stat& st, uid_t user) {
  return S_ISDIR(st.st_mode) && IsUsersOrRoots(st.st_uid, user) &&
         ((st.st_mode & S_ISVTX) || !OthersMayWrite(fd, st, user));
}

bool IsUsersAlone(int fd, const struct stat& st, uid_t user) {
  return S_ISDIR(st.st_mode) && st.st_uid == user && !OthersMayWrite(fd, st, user) &&
         !OthersMayWriteWhatIsMade(fd, st, user);
}

// Opens the folder name in parent without following a link: for reading where we may (a
// file's folder is listed for stale temporaries, and synced), else to pass through.
UniqueFd OpenFolderAt(int parent, const char* name) {
  const int flags = O_DIRECTORY | O_NOFOLLOW | kOpenFlags;
  int fd = openat(parent, name, O_RDONLY | flags);
  if (fd < 0 && errno == EACCES) fd = openat(parent, name, O_PATH | flags);
  return UniqueFd(fd);
}

// The target of the symbolic link name in folder, when the link is trusted: made by the
// user, or by root where trusted_root. Nothing otherwise. The link is opened itself, so its
// owner and its target are read from the same link.
std::optional<std::string> TrustedLinkTarget(int folder, const char* name, uid_t user,
                                             bool trusted_root) {
  const UniqueFd link(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!link || fstat(link.get(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  if (st.st_uid != user && !(trusted_root && st.st_uid == 0)) return std::nullopt;
  std::string target(4096, '\0');
  const ssize_t n = readlinkat(link.get(), "", target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
  target.resize(n);
  return target;
}

std::deque<std::string> Names(std::string_view path) {
  std::deque<std::string> names;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (!name.empty() && name != ".") names.emplace_back(name);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return names;
}

// One walk: from start (a folder already judged) or, for an absolute path or without
// one, from "/", name by name; the last folder judged as the rule asks of a file's folder.
class Walk {
 public:
  Walk(const ReachRule& rule, bool make_missing, int& links)
      : rule_(rule), make_missing_(make_missing), links_(links) {}

  UniqueFd To(int start, std::string_view path) {
    UniqueFd folder;
    if (path.starts_with('/') || start < 0) {
      folder = Root();
    } else {
      folder = UniqueFd(fcntl(start, F_DUPFD_CLOEXEC, 0));
    }
    if (!folder) return {};
    std::deque<std::string> names = Names(path);
    while (!names.empty()) {
      const std::string name = std::move(names.front());
      names.pop_front();
      UniqueFd next = Step(folder.get(), name, names);
      if (!next) return {};
      folder = std::move(next);
    }
    struct stat st {};
    if (fstat(folder.get(), &st) != 0) return {};
    if (rule_.folder_users_alone && !IsUsersAlone(folder.get(), st, rule_.user)) return {};
    return folder;
  }

 private:
  UniqueFd Root() {
    UniqueFd root(open("/", O_RDONLY | O_DIRECTORY | kOpenFlags));
    struct stat st {};
    if (!root || fstat(root.get(), &st) != 0 || !MayPass(root.get(), st, rule_.user)) return {};
    return root;
  }

  // The folder name in folder, judged as a folder on the way unless it is the last; a
  // trusted link there puts its target's names in front of those still to walk, and gives
  // the folder to go on from.
  UniqueFd Step(int folder, const std::string& name, std::deque<std::string>& names) {
    UniqueFd next = OpenFolderAt(folder, name.c_str());
    if (!next && errno == ENOENT && make_missing_ && IsUsersFolder(folder)) {
      if (mkdirat(folder, name.c_str(), 0700) != 0 && errno != EEXIST) return {};
      next = OpenFolderAt(folder, name.c_str());
    }
    if (!next && (errno == ELOOP || errno == ENOTDIR)) return FollowLink(folder, name, names);
    struct stat st {};
    if (!next || fstat(next.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    // The file's own folder is judged by the rule once the walk ends there.
    if (!names.empty() && !MayPass(next.get(), st, rule_.user)) return {};
    return next;
  }

  UniqueFd FollowLink(int folder, const std::string& name, std::deque<std::string>& names) {
    if (++links_ > kMaxLinks) return {};
    const std::optional<std::string> target =
        TrustedLinkTarget(folder, name.c_str(), rule_.user, /*trusted_root=*/true);
    if (!target) return {};
    std::deque<std::string> ahead = Names(*target);
    names.insert(names.begin(), ahead.begin(), ahead.end());
    // The walk goes on from the link's folder, or from "/" for an absolute target.
    if (target->starts_with('/')) return Root();
    return UniqueFd(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  }

  bool IsUsersFolder(int folder) const {
    struct stat st {};
    return fstat(folder, &st) == 0 && st.st_uid == rule_.user;
  }

  const ReachRule& rule_;
  bool make_missing_;
  int& links_;
};

// Where a path's last separator divides it: the folder part (with its separator) and the
// name; no name for a path that ends in a separator or names "." or "..".
bool SplitPath(std::string_view path, std::string_view& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  return !name.empty() && name != "." && name != "..";
}

std::optional<ReachedFile> ReachName(UniqueFd folder, std::string name, const ReachRule& rule,
                                     int open_flags, int& links);

// The file a link of the user's at name in folder leads to, by the same rules, in a folder
// that is the user's alone, and the user's own.
std::optional<ReachedFile> ReachLinkTarget(int folder, const std::string& name,
                                           const ReachRule& rule, int open_flags, int& links) {
  if (!rule.follow_users_link || ++links > kMaxLinks) return std::nullopt;
  const std::optional<std::string> target =
      TrustedLinkTarget(folder, name.c_str(), rule.user, /*trusted_root=*/false);
  std::string_view target_folder;
  std::string target_name;
  if (!target || !SplitPath(*target, target_folder, target_name)) return std::nullopt;
  ReachRule strict = rule;
  strict.folder_users_alone = true;
  UniqueFd reached = Walk(strict, false, links).To(folder, target_folder);
  if (!reached) return std::nullopt;
  std::optional<ReachedFile> file =
      ReachName(std::move(reached), std::move(target_name), strict, open_flags, links);
  struct stat st {};
  if (!file || !file->file || fstat(file->file.get(), &st) != 0 || st.st_uid != rule.user) {
    return std::nullopt;  // leads nowhere, or to a file of someone else's
  }
  return file;
}

std::optional<ReachedFile> ReachName(UniqueFd folder, std::string name, const ReachRule& rule,
                                     int open_flags, int& links) {
  UniqueFd file(openat(folder.get(), name.c_str(), open_flags | O_NOFOLLOW | kOpenFlags));
  if (!file) {
    if (errno == ENOENT) return ReachedFile{std::move(folder), std::move(name), UniqueFd()};
    if (errno == ELOOP) return ReachLinkTarget(folder.get(), name, rule, open_flags, links);
    return std::nullopt;
  }
  struct stat st {};
  if (fstat(file.get(), &st) != 0) return std::nullopt;
  // A path handle opens a link itself rather than failing on it.
  if (S_ISLNK(st.st_mode)) return ReachLinkTarget(folder.get(), name, rule, open_flags, links);
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return ReachedFile{std::move(folder), std::move(name), std::move(file)};
}

}  // namespace

ReachRule ProcessReachRule() { return ReachRule{geteuid(), false, true}; }

bool OthersMayWrite(int fd, const struct stat& st, uid_t user) {
  if (st.st_mode & S_IWOTH) return true;
  std::vector<AclEntry> acl;
  // Unknown is taken as the worst where the group bits (or the ACL's mask) allow writing.
  if (!ReadAcl(fd, "system.posix_acl_access", acl)) return (st.st_mode & S_IWGRP) != 0;
  if (acl.empty()) return (st.st_mode & S_IWGRP) && !GroupIsUsersAlone(st.st_gid, user);
  return AclLetsOthersWrite(acl, st.st_gid, user);
}

std::optional<ReachedFile> ReachFile(const std::string& path, const ReachRule& rule,
                                     int open_flags) {
  std::string_view folder_part;
  std::string name;
  if (!path.starts_with('/') || !SplitPath(path, folder_part, name)) return std::nullopt;
  int links = 0;
  UniqueFd folder = Walk(rule, false, links).To(-1, folder_part);
  if (!folder) return std::nullopt;
  return ReachName(std::move(folder), std::move(name), rule, open_flags, links);
}

UniqueFd OpenFolder(const std::string& directory, const ReachRule& rule, bool make_missing) {
  if (!directory.starts_with('/')) return {};
  int links = 0;
  return Walk(rule, make_missing, links).To(-1, directory);
}

}  // namespace platform
