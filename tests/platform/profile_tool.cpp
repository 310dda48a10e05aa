// Drives the profile functions from a child process, so tests can run them with less
// power than the test itself (see DropFileOverride) or under resource limits.
//   profile_tool write <path> <section> <key> <value>  exit 0, or 2 and the error message
//   profile_tool read <path> <section> <key> <default> prints the value
//   profile_tool hammer <path> <count>                writes and reads Min count times,
//                                                      whatever each write gives; exit 0
//   profile_tool module                                prints ModuleFileName() and
//                                                      ModuleDirectory(), one a line
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/module_path.h"
#include "platform/profile/profile.h"

int main(int argc, char** argv) {
  // With a file size limit, a write past it must show as a failed write, not kill us.
  signal(SIGXFSZ, SIG_IGN);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "write" && argc == 6) {
    try {
      platform::WriteProfileString(argv[2], argv[3], argv[4], argv[5]);
      return 0;
    } catch (const platform::ProfileWriteError& error) {
      std::fputs(error.what(), stdout);
      return 2;
    }
  }
  if (command == "read" && argc == 6) {
    std::fputs(platform::ReadProfileString(argv[2], argv[3], argv[4], argv[5]).c_str(), stdout);
    return 0;
  }
  if (command == "hammer" && argc == 4) {
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
      try {
        platform::WriteProfileString(argv[2], "Settings", "Min", i % 2 ? "1" : "0");
      } catch (const platform::ProfileWriteError&) {
      }
      (void)platform::ReadProfileString(argv[2], "Settings", "Min", "0");
    }
    return 0;
  }
  if (command == "module" && argc == 2) {
    std::printf("%s\n%s\n", platform::ModuleFileName().c_str(),
                platform::ModuleDirectory().c_str());
    return 0;
  }
  std::fputs("usage: profile_tool write|read <path> <section> <key> <value> | module\n", stderr);
  return 64;
}
