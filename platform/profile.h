#pragma once

#include <stdexcept>
#include <string>

// INI ("profile") files, read and written one key at a time. Nothing is cached and nothing
// stays open between calls.
namespace platform {

// A write that could not be carried out. The message names the file, in the wording the
// settings error box shows: "nach <path> kann nicht geschrieben werden".
class ProfileWriteError : public std::runtime_error {
 public:
  explicit ProfileWriteError(const std::string& path);
};

// Value of key in section, or def when the file, the section or the key is missing.
// Names match in any letter case; blanks around "=" and at the ends of the value are not
// part of it. Never fails, whatever the file holds.
std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def);

// Sets key in section to value: replaces an existing value in place, adds a missing key
// to its section, a missing section at the end, and creates a missing file. Every other
// line stays byte for byte. The file is replaced atomically. Throws ProfileWriteError.
void WriteProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value);

}  // namespace platform
