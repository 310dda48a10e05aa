#pragma once

#include <string>

#include "platform/autostart.h"

// A place on Linux is a folder of desktop entry files, given to the writer as a parameter
// so that tests can point it at a temporary tree.
namespace platform {

// The machine-wide place for a given value of XDG_CONFIG_DIRS (nullptr when unset):
// "autostart" under its first absolute directory. Empty and relative entries are not
// directories at all and are skipped; when none is left, the place is under /etc/xdg.
std::string MachineAutostartDirectory(const char* xdg_config_dirs);

// In the place `directory`, sets the entry called `name` to start the program whose full
// path is `program`, with no arguments. The place is opened, never created. An existing
// entry of that name is replaced atomically by a new file, so a logon sees the old or the
// new one. Throws AutostartWriteError when the place is missing, is no directory or cannot
// be written, when it or a folder on its way is not this process's user's alone (see
// ReachRule in platform/base/file_reach_linux.h), when the entry there is a link or no regular
// file, when the entry cannot be written or cannot hold that name or path, or when the path names
// no program file that may be run (an entry naming one would start nothing).
void SetAutostartValue(const std::string& directory, const std::string& name,
                       const std::string& program);

}  // namespace platform
