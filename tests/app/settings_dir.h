#pragma once

#ifndef _WIN32
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

// A private directory standing in for the executable's, with (on Linux) a way to count
// how often the settings file in it has been replaced (each key written replaces it once).
class SettingsDir {
 public:
  SettingsDir() {
#ifndef _WIN32
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Creations of the temporary files keep the kernel from merging the renames.
    inotify_add_watch(inotify_, dir_.path().c_str(), IN_CREATE | IN_MOVED_TO);
#endif
  }
#ifndef _WIN32
  ~SettingsDir() { close(inotify_); }
#endif
  SettingsDir(const SettingsDir&) = delete;
  SettingsDir& operator=(const SettingsDir&) = delete;

  // With the trailing separator, as the program takes its own directory.
  std::string Path() const { return dir_.path() + "/"; }
  std::string IniPath() const { return Path() + "vesmo.ini"; }

  bool IniExists() const { return std::filesystem::exists(test_support::PathFromUtf8(IniPath())); }
  std::string ReadIni() const { return IniExists() ? test_support::ReadBytes(IniPath()) : ""; }
  void WriteIni(const std::string& content) const {
    test_support::WriteBytes(IniPath(), content);
    Drain();
  }

#ifndef _WIN32
  // How many times vesmo.ini has been written since the last call.
  int TakeWrites() const {
    int writes = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(inotify_, buffer, sizeof buffer);
      if (got <= 0) return writes;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Every write replaces the file: a rename onto its name.
        if ((event->mask & IN_MOVED_TO) && event->len > 0 &&
            std::string(event->name) == "vesmo.ini") {
          ++writes;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  void Drain() const { TakeWrites(); }
  int inotify_ = -1;
#else
 private:
  void Drain() const {}
#endif

  test_support::ScratchDir dir_;
};
