#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/shell.h"

namespace platform {

void OpenAddress(const std::string& address) {
  // The address goes to the opener as one argument: no shell ever sees it.
  const char* argv[] = {"xdg-open", address.c_str(), nullptr};
  // Fork twice so the opener is adopted by init and never lingers as our zombie.
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    if (fork() == 0) {
      // An ignored signal stays ignored across exec: the opener gets the default back.
      signal(SIGPIPE, SIG_DFL);
      execvp(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace platform
