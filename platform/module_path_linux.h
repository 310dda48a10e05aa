#pragma once

#include <sys/stat.h>

#include <string>

// How the running program's path is learnt on Linux, with the kernel's answers as
// parameters, so that tests can point it at a temporary tree.
namespace platform {

// The running program's path, from the kernel's name for it (the link /proc/self/exe) and
// the status of the file that runs. When the program file has been removed or replaced
// since it started, as a package upgrade or "mv new vesmo" over a portable copy do, the
// kernel adds " (deleted)" to the name. The program is then the regular file (not a link)
// now at the name without it, when that belongs to the running file's owner or to root
// and so does every folder on its way, which nobody else may change: anyone else's file
// there is no upgrade but a stranger's program. Empty when there is no
// such file. A program whose own name ends in " (deleted)" is told apart by its identity:
// the file of that name is the one that runs.
std::string RunningProgramPath(const std::string& kernel_name, const struct stat& running);

}  // namespace platform
