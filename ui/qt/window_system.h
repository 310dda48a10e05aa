#pragma once

#include <QApplication>
#include <memory>

namespace ui::qt {

// The command line the toolkit gets, made before the Qt application is: the program's name
// alone, since the program reads no option and lets the toolkit read none either (its
// environment variables still count), and the window system. Desktops that run Wayland
// also run an X server for X programs, and there the windows can be put at their designed
// places and a minimize can be seen; so, unless the user has named a platform for Qt, the
// program runs on X whenever an X display is there. The choice is passed on the command
// line rather than in the environment, so programs started from this one make their own.
void MakeToolkitCommandLine(int& argc, char**& argv);

// Makes the Qt application object, which connects to the window system. When none can be
// reached (no display at all, or one that does not answer), or too few file descriptors
// are free to reach it with, says so plainly on stderr and ends the program with 0, as a
// start-up that fails does, instead of letting Qt abort it or hang.
std::unique_ptr<QApplication> ReachWindowSystem(int& argc, char** argv);

}  // namespace ui::qt
