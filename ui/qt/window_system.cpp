#include "ui/qt/window_system.h"

#include <cstdlib>
#include <vector>

namespace ui::qt {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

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
