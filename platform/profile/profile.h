#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// INI ("profile") files, read and written key by key, as the Windows profile functions
// read and write them (profile.cpp has the rules). Nothing is cached and nothing stays
// open between calls. Each call reads the file once, line by line: its memory is bounded
// by kMaxProfileLine (profile_lines.h), however large the file and its lines.
//
// A name without a directory never means the working directory: it is treated as a file
// that cannot be found or written (reads give the default, writes fail).
namespace platform {

// A write that could not be carried out. The message names the file, in the wording the
// settings error box shows: "nach <path> kann nicht geschrieben werden". Nothing catches
// it in the handlers: it leaves the event, and Application::Deliver (ui/application.h)
// turns every exception that leaves an event into the error box, on every backend.
class ProfileWriteError : public std::runtime_error {
 public:
  explicit ProfileWriteError(const std::string& path);
};

// Value of key in section, or def when the file, the section or the key is missing.
// Names match in any letter case; blanks around "=" and at the ends of the value are not
// part of it. Never fails, whatever the file holds.
std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def);

// The values of several keys of one section, in the order of keys, each by the rules of
// ReadProfileString, from one reading of the file.
std::vector<std::string> ReadProfileStrings(const std::string& path, const std::string& section,
                                            const std::vector<std::string>& keys,
                                            const std::string& def);

// Whether a settings file can be found at path (a regular file; links followed).
bool ProfileFileExists(const std::string& path);

// Sets key in section to value: replaces an existing value in place, adds a missing key
// to its section, a missing section at the end, and creates a missing file. Every other
// line stays byte for byte. See file_rewrite.h for how the file is replaced. Throws
// ProfileWriteError.
void WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace platform
