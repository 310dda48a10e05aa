#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace ui::qt {

// Turns the ways the system ends a desktop program into one request on the
// user-interface thread, so that the program can end as its own Exit does:
// - SIGTERM, SIGINT and SIGHUP: the handler only writes to a pipe; the main loop and
//   every nested wait (a run, a message box, a modal window) watch the pipe's other end.
// - The display connection breaking: Qt's X11 plugin then ends the process with exit(1)
//   from the user-interface thread. A handler registered with atexit() sees that exit
//   while nothing has been torn down yet, and makes the request from there: first
//   display_gone runs (the caller stops drawing), then the request.
// One watcher at a time.
class EndRequestWatcher {
 public:
  EndRequestWatcher(std::function<void()> display_gone, std::function<void()> request_end);
  ~EndRequestWatcher();
  EndRequestWatcher(const EndRequestWatcher&) = delete;
  EndRequestWatcher& operator=(const EndRequestWatcher&) = delete;

 private:
  static void AtExit();

  std::function<void()> display_gone_;
  std::function<void()> request_end_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ui::qt
