#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace ui::qt {

// How long a termination signal may wait for the user-interface thread to take it.
inline constexpr unsigned kEndGrace_s = 10;

// Makes the pipe of the ending signals and installs their handlers, and ignores SIGPIPE:
// a write to a pipe or socket whose reader has gone (an error output nobody reads any
// more, the X server's socket as the server dies) then fails with EPIPE instead of killing
// the program, which ends its own way. Does nothing the second time.
void CatchEndingSignals();

// Turns the ways the system ends a desktop program into one request on the
// user-interface thread, so that the program can end as its own Exit does:
// - SIGTERM, SIGINT and SIGHUP: the handler only writes to a pipe; the main loop and
//   every nested wait (a run, a message box, a modal window) watch the pipe's other end.
// - The display connection breaking: Qt's X11 plugin then ends the process with exit(1)
//   from the user-interface thread. A handler registered with atexit() sees that exit
//   while nothing has been torn down yet, and makes the request from there: first
//   display_gone runs (the caller stops drawing), then the request. Qt's Wayland plugin
//   ends it with _exit(1), which nothing sees, right after a warning: the request is made
//   from Qt's message handler, at once on the user-interface thread, and from any other
//   thread through the pipe, that thread held until the program has ended.
// One watcher at a time.
//
// The signals are caught from the first line of main() on (CatchEndingSignals), before
// anything else is made: a signal that comes while the window system is being reached is
// kept for the watcher, and running out of descriptors later cannot take the way out
// away. Should the user-interface thread not take a request within kEndGrace_s (it is
// stuck inside the window system, say), the process ends with 0 all the same.
class EndRequestWatcher {
 public:
  EndRequestWatcher(std::function<void()> display_gone, std::function<void()> request_end);
  ~EndRequestWatcher();
  EndRequestWatcher(const EndRequestWatcher&) = delete;
  EndRequestWatcher& operator=(const EndRequestWatcher&) = delete;

  // The toolkit has lost the display connection and is about to end the process, on the
  // calling thread.
  static void DisplayLost();

 private:
  static void AtExit();
  // On the user-interface thread: display_gone, then the request, of the live watcher.
  static void TakeDisplayLoss();

  std::function<void()> display_gone_;
  std::function<void()> request_end_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ui::qt
