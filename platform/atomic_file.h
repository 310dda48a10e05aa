#pragma once

#include <functional>
#include <optional>
#include <string>

// Whole-file access for small settings files: read everything at once, and replace the
// file so that a crash, a kill or a full disk leaves either the old or the new content.
namespace platform {

// Content of the regular file at path (links followed), or nothing when the path is
// missing, is not a regular file or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Reads the file at path (empty when missing), passes the content to edit and puts the
// result in place through a temporary file beside it and a rename. A symbolic link is
// written through to its target. Permission bits (and the owner, where allowed) are kept.
// Returns false when the write cannot be carried out; the file is then left as it was.
bool ReplaceFileAtomically(const std::string& path,
                           const std::function<std::string(const std::string&)>& edit);

}  // namespace platform
