#pragma once

#include <stdexcept>
#include <string>

// Entries that start a program when a user logs on, in the machine-wide place the desktop
// reads them from. Entries are only written: nothing here reads one back or removes one.
// On Linux the place is a folder of desktop entry files; on Windows it is the machine's
// Run key of the registry, and an entry is a string value there.
namespace platform {

// An entry that could not be set, for whatever reason. The message names the entry, in
// the wording the error box shows: "Konnte Daten für '<name>' nicht setzen".
class AutostartWriteError : public std::runtime_error {
 public:
  explicit AutostartWriteError(const std::string& name);
};

// On Linux: SetAutostartValue in the machine-wide place of this process's environment.
// On Windows: the string value `name` under the machine's Run key, which is opened and
// never created, holding the path (quoted when it holds blanks, so that no program at a
// shorter path is started in its place). Throws AutostartWriteError when the key cannot
// be opened for setting values or the value cannot be set.
void SetMachineAutostartValue(const std::string& name, const std::string& program);

}  // namespace platform
