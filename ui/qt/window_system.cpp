#include "ui/qt/window_system.h"

#include <unistd.h>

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

}  // namespace

std::unique_ptr<QApplication> ReachWindowSystem(int& argc, char** argv) {
  qt_handler = qInstallMessageHandler(&OnMessageWhileReaching);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(qt_handler);
  return application;
}

void ChooseWindowSystem(int& argc, char**& argv) {
  if (IsSet("QT_QPA_PLATFORM") || !IsSet("DISPLAY")) return;
  // Qt keeps pointers into the arguments for the life of the program.
  static std::vector<char*> arguments;
  static char platform_option[] = "-platform";
  static char x_platform[] = "xcb";
  arguments.assign(argv, argv + argc);
  arguments.push_back(platform_option);
  arguments.push_back(x_platform);
  arguments.push_back(nullptr);
  argc += 2;
  argv = arguments.data();
}

}  // namespace ui::qt
