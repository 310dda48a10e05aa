#include "ui/qt/window_system.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ui::qt {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// What the user lacks, in the terms of the environment the program was started with.
std::string WhatIsMissing() {
  if (IsSet("QT_QPA_PLATFORM")) {
    return std::string("the window system \"") + std::getenv("QT_QPA_PLATFORM") +
           "\" named by QT_QPA_PLATFORM cannot be reached";
  }
  if (IsSet("DISPLAY")) {
    return std::string("the X display \"") + std::getenv("DISPLAY") + "\" cannot be reached";
  }
  if (IsSet("WAYLAND_DISPLAY")) {
    return std::string("the Wayland display \"") + std::getenv("WAYLAND_DISPLAY") +
           "\" cannot be reached";
  }
  return "there is no display to show its window on (DISPLAY is not set); start it from a "
         "desktop session";
}

QtMessageHandler qt_handler = nullptr;

// Qt reports a window system it cannot reach as a fatal error and aborts right after.
void OnMessageWhileReaching(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
  if (type != QtFatalMsg) {
    if (qt_handler) qt_handler(type, context, message);
    return;
  }
  std::fprintf(stderr, "vesmo: Vesmo cannot start: %s.\n", WhatIsMissing().c_str());
  std::fflush(nullptr);
  ::_exit(0);
}

// The toolkit needs a few dozen file descriptors (the display connection, its wake-up
// pipes, fonts, shared pictures); with fewer it crashes or hangs with a half-drawn window.
constexpr rlim_t kDescriptorsNeeded = 64;

rlim_t OpenDescriptors() {
  DIR* listing = opendir("/proc/self/fd");
  if (!listing) return 3;  // no procfs: count the standard three
  rlim_t open = 0;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') ++open;
  }
  closedir(listing);
  return open > 0 ? open - 1 : 0;  // the listing's own descriptor
}

// Raises a low soft limit as far as the hard one allows; with still too few descriptors
// free, says so and ends as a start-up that fails does.
void MakeSureOfDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const rlim_t open = OpenDescriptors();
  const rlim_t wanted = open + kDescriptorsNeeded;
  if (limit.rlim_cur >= wanted) return;
  rlimit raised = limit;
  raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
  if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  if (limit.rlim_cur >= wanted) return;
  std::fprintf(stderr,
               "vesmo: Vesmo cannot start: only %llu file descriptors are free (the limit is "
               "%llu); it needs %llu.\n",
               static_cast<unsigned long long>(limit.rlim_cur > open ? limit.rlim_cur - open : 0),
               static_cast<unsigned long long>(limit.rlim_cur),
               static_cast<unsigned long long>(kDescriptorsNeeded));
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

std::unique_ptr<QApplication> ReachWindowSystem(int& argc, char** argv) {
  MakeSureOfDescriptors();
  qt_handler = qInstallMessageHandler(&OnMessageWhileReaching);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(qt_handler);
  return application;
}

void MakeToolkitCommandLine(int& argc, char**& argv) {
  // Qt keeps pointers into the arguments for the life of the program.
  static std::vector<char*> arguments;
  static char fallback_name[] = "vesmo";
  static char platform_option[] = "-platform";
  static char x_platform[] = "xcb";
  arguments.assign(1, argc > 0 && argv[0] ? argv[0] : fallback_name);
  if (!IsSet("QT_QPA_PLATFORM") && IsSet("DISPLAY")) {
    arguments.push_back(platform_option);
    arguments.push_back(x_platform);
  }
  argc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  argv = arguments.data();
}

}  // namespace ui::qt
