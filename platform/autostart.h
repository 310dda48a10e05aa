#pragma once

#include <stdexcept>
#include <string>

// Entries that start a program when a user logs on: in the machine-wide place the desktop
// reads them from, for every user, or in the user's own place. Entries are only written:
// nothing here reads one back or removes one. On Linux a place is a folder of desktop
// entry files; on Windows it is a Run key of the registry, and an entry is a string value
// there.
namespace platform {

// An entry that could not be set, for whatever reason. The message names the entry, in
// the wording the error box shows: "Konnte Daten für '<name>' nicht setzen".
class AutostartWriteError : public std::runtime_error {
 public:
  explicit AutostartWriteError(const std::string& name);
};

// Sets the entry `name` to start the program at the full path `program` at logon: in the
// machine-wide place where that may be written; where it refuses or is missing, in the
// user's own place, which is made when missing. The places are those of this process's
// environment (see autostart_linux.h and autostart_windows.h). Throws AutostartWriteError
// when both refuse.
void SetLogonAutostartValue(const std::string& name, const std::string& program);

}  // namespace platform
