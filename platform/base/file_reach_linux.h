#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/base/unique_fd_linux.h"

// Reaching a file that other users could try to steer us away from. The folders are walked
// from "/" one name at a time by handles, each folder judged on what was opened (its owner,
// its mode bits and its ACL), and the file is then read, made and replaced through the
// handle of its own folder. A decision taken on a folder so holds for what is done in it:
// nobody can swap a folder or a link in between, as they could between a check of a path
// and a later open of the same path.
namespace platform {

// What a walk trusts.
struct ReachRule {
  // The user the files are for. Every folder on the way must be this user's or root's, and
  // nobody else may write in it (by mode bits or ACL entries; a group counts as the user's
  // when nobody else is in it, by its list or as their own group). A folder everyone may
  // write in is passed only when it has the sticky bit, as /tmp has: then nobody can move
  // what is ours or root's in it. A symbolic link on the way is followed when it is the
  // user's or root's.
  uid_t user = 0;
  // The file's own folder must be the user's alone: the user's, nobody else may write in
  // it, and nothing made in it becomes writable for others (a default ACL). Otherwise its
  // folder may be any the walk reaches, even one others may write in, as the folder of a
  // copy of the program carried around may be.
  bool folder_users_alone = false;
  // A symbolic link at the file's name is followed only when it is the user's own and leads,
  // by these same rules, to a regular file of the user's in a folder that is the user's
  // alone. Without this, or where the link is not so, the file is refused.
  bool follow_users_link = true;
};

// The rule for this process's own files: its effective user, any folder, links of the
// user's followed.
ReachRule ProcessReachRule();

// A file reached: its folder, open, and its name in that folder (the link's target where
// the name was a link). Every later make and replace of the file goes through folder.
struct ReachedFile {
  UniqueFd folder;
  std::string name;
  // The regular file, opened with the flags asked for; empty when there is none yet.
  UniqueFd file;
};

// Reaches the file at the absolute path by the rule and opens it with open_flags (O_RDONLY
// or O_RDWR; never blocking, never following a link itself). Nothing when the path is
// refused: relative, a folder or link on the way that the rule does not trust, a link at
// the name that it does not follow or that leads nowhere, something other than a regular
// file, or a file that cannot be opened so. A missing file is no refusal: file is empty.
std::optional<ReachedFile> ReachFile(const std::string& path, const ReachRule& rule,
                                     int open_flags);

// Opens the folder at the absolute path by the rule, the folder itself judged as a file's
// folder is (see folder_users_alone). With make_missing, a missing folder is made, for the
// user alone, in a folder that is the user's. Empty when refused.
UniqueFd OpenFolder(const std::string& directory, const ReachRule& rule, bool make_missing);

// Whether someone other than user (and the owner, when that is root) may write in the
// folder or file open at fd, whose status is st: by the mode bits or by an entry of its
// ACL.
bool OthersMayWrite(int fd, const struct stat& st, uid_t user);

}  // namespace platform
