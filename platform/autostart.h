#pragma once

#include <stdexcept>
#include <string>

// Entries that start a program when a user logs on, in the machine-wide place the desktop
// reads them from, for every user. Entries are only written: nothing here reads one back
// or removes one. On Linux the place is a folder of desktop entry files; on Windows it is
// the machine's Run key of the registry, and an entry is a string value there.
namespace platform {

// An entry that could not be set, for whatever reason. The message names the entry, in
// the wording the error box shows: "Konnte Daten für '<name>' nicht setzen".
class AutostartWriteError : public std::runtime_error {
 public:
  explicit AutostartWriteError(const std::string& name);
};

// Sets the entry `name` to start the program at the full path `program` at logon, in the
// machine-wide place of this process's environment (see autostart_linux.h and
// autostart_windows.h). The place is opened, never made. Nothing is written anywhere else:
// where the place refuses or is missing, this throws AutostartWriteError.
void SetLogonAutostartValue(const std::string& name, const std::string& program);

}  // namespace platform
