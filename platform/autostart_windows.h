#pragma once

#include <string>

#include "platform/autostart.h"

// On Windows an entry is a string value under a Run key of the registry, which is given
// to the writer as a parameter, so that tests can point it at keys of their own.
namespace platform {

// A key of the registry: its root, and its path below the root (UTF-8, with backslashes).
struct RegistryKey {
  enum class Root { kLocalMachine, kCurrentUser };
  Root root;
  std::string path;
};

// The machine's Run key: HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run.
RegistryKey MachineRunKey();

// Under key, sets the string value `name` to the full path `program`, quoted when it holds
// blanks, so that no program at a shorter path is started in its place. The key is opened
// with the right to set values only, and never created. Throws AutostartWriteError when
// the key is missing or refuses, or when the value cannot be set or cannot hold that name
// or path.
void SetAutostartValue(const RegistryKey& key, const std::string& name, const std::string& program);

}  // namespace platform
