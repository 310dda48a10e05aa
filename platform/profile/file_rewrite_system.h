#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile/file_rewrite.h"

// The few things each system provides for the rewrite of file_rewrite.cpp, which decides
// between the atomic and the in-place way and moves the bytes: a file to read and write
// at given places, a temporary that takes the target's place, and the target as found.
namespace platform::rewrite {

// An open file, read and written at given offsets; the file's own position plays no part.
class File {
 public:
  virtual ~File() = default;
  // The file's length now; false when it cannot be learnt.
  virtual bool Size(std::uint64_t& size) = 0;
  // Reads up to size bytes at offset, fewer only at the end of the file; -1 on an error.
  virtual std::int64_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) = 0;
  // Writes all of data at offset; false on an error or a full disk.
  virtual bool WriteAt(std::string_view data, std::uint64_t offset) = 0;
  // Makes the file length bytes long. A file that grows gets its room first, where the
  // system can say so, so that a full disk shows before anything has been written.
  virtual bool SetLength(std::uint64_t length) = 0;
  // Returns once what was written is on the disk.
  virtual bool Sync() = 0;
};

// A fresh file beside the target that nobody else takes for one of theirs while it is
// open, with the permissions the rewrite asks for (by default the target's, where the
// target exists).
class Temporary {
 public:
  virtual ~Temporary() = default;
  // Where the new content is written.
  virtual File& Content() = 0;
  // Puts the temporary, written and synced, in the target's place; the target's own file
  // must be closed by then. False when it cannot, and the temporary is gone then too.
  virtual bool Replace() = 0;
  // Removes the temporary unused.
  virtual void Discard() = 0;
};

// The file at the path of one rewrite: links followed, opened once for reading and
// writing, or missing.
class Target {
 public:
  virtual ~Target() = default;
  // The file there now, or nullptr when there is none yet.
  virtual File* Existing() = 0;
  // The same file as a descriptor positioned at its start, for the plan; -1 when missing.
  virtual int Descriptor() = 0;
  // Whether the file has other hard links, which a replacement would cut away from it.
  virtual bool HasOtherLinks() = 0;
  // A new temporary beside the target, or nullptr; refused then says whether the folder
  // turned us away (rather than a full disk, too many open files and the like).
  virtual std::unique_ptr<Temporary> MakeTemporary(bool& refused) = 0;
  // Gives the existing file the permissions the rewrite asks for, before it is rewritten
  // in place; false when they cannot be given.
  virtual bool SetPermissions() = 0;
  // Closes the existing file, as a replacement on Windows needs.
  virtual void CloseExisting() = 0;
};

// What a rewrite makes of the file's current content (see RewriteFile).
using Plan = std::function<std::optional<Splice>(int fd)>;

// Rewrites the opened target by the plan, atomically where it can (file_rewrite.cpp).
bool RewriteTarget(Target& target, const Plan& plan);

// Opens the target at path for a rewrite that leaves it to readers, or returns nullptr
// when the path cannot be rewritten at all: not a full path, not a regular file, a file
// that cannot be read or written.
std::unique_ptr<Target> OpenTarget(const std::string& path, Readers readers);

}  // namespace platform::rewrite
