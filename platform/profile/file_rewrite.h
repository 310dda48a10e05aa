#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Rewriting small files that must stay whole (the settings file, a desktop entry) with
// memory that does not grow with the file, and without ever blocking on what lies at the
// name (a FIFO, a device).
//
// A name without a directory would mean the working directory, which plays no part in
// where this program keeps its files: such names are refused by every function here.
namespace platform {

// One change to a file: the bytes from begin up to end are replaced by text. An end of
// kToEnd means up to the end of the file.
struct Splice {
  static constexpr std::uint64_t kToEnd = UINT64_MAX;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::string text;
};

// Opens the regular file at path (links followed) for reading, without blocking on a
// FIFO or a device. Returns the descriptor, or -1 when the path is missing, relative, not
// a regular file or cannot be read. The caller closes it.
int OpenRegularFileForReading(const std::string& path);

// Whether a regular file can be found at path (links followed; relative names never).
bool RegularFileExists(const std::string& path);

// Who may read a file once it has been written.
enum class Readers {
  // As the file had it; a new file gets the usual permissions (on Linux 0666 less the
  // umask).
  kAsBefore,
  // Everyone; only the owner writes. On Linux mode 0644, whatever the umask and the old
  // file's bits; on Windows the folder's access rights, as for every file made there.
  kEveryone,
};

// Changes the file at path by one splice. plan gets a descriptor of the current file,
// positioned at its start (-1 when the file is missing; then begin and end are 0), reads
// what it needs and returns the splice, or nothing when the change cannot be made.
//
// The file is opened once, without blocking, and must be a regular file; a symbolic link
// is written through to its target. The new content normally goes into a temporary file
// beside the target that then replaces it, so that a crash, a kill or a full disk leaves
// either the old or the new content. When that temporary cannot be made, or the file has
// more than one hard link, the file itself is rewritten (see file_rewrite.cpp for what
// that gives up). Permission bits (and the owner, where allowed) are kept or set as
// readers asks; on Windows the file's attributes and access rights are kept, and a
// write-protected file is not written.
// There the descriptors are the C runtime's, in binary mode, and names are full paths of a
// drive or a share, in UTF-8.
// Returns false when the write cannot be carried out.
bool RewriteFile(const std::string& path, const std::function<std::optional<Splice>(int fd)>& plan,
                 Readers readers = Readers::kAsBefore);

// Makes content the whole content of the file at path, by the same rules.
bool WriteWholeFile(const std::string& path, std::string_view content,
                    Readers readers = Readers::kAsBefore);

}  // namespace platform
