// What a large settings file costs: peak memory and time of the settings load at start-up
// and of one save, with 200 MB files (short lines, or one long line) next to a 100-byte
// one; and the real program started offscreen and ended by SIGTERM (start-up plus the save
// on the way out).
// Every measurement runs in a fresh process, so its peak memory is its own.
//
//   bench_settings [path-to-vesmo] [megabytes]   (defaults: none, 200)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/profile/profile.h"

namespace {

namespace fs = std::filesystem;

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// What the program does with the file as it starts: check it, read the three options.
int LoadAsAtStartUp(const std::string& ini) {
  if (!platform::ProfileFileExists(ini)) return 1;
  const auto values =
      platform::ReadProfileStrings(ini, "Settings", {"AdvMode", "Min", "ConCheck"}, "0");
  return values[0] == "1" ? 0 : 1;
}

// One save: the three options, as SaveOptUpdate writes them.
int SaveOnce(const std::string& ini) {
  try {
    platform::WriteProfileString(ini, "Settings", "AdvMode", "1");
    platform::WriteProfileString(ini, "Settings", "Min", "0");
    platform::WriteProfileString(ini, "Settings", "ConCheck", "0");
    return 0;
  } catch (const platform::ProfileWriteError&) {
    return 1;
  }
}

struct Measured {
  double wall_ms = 0;
  long peak_kib = 0;
  int status = -1;
};

// Runs argv in a fresh process; with end_after_ms, sends it SIGTERM that long after start.
Measured Measure(const std::vector<std::string>& argv, const std::string& working_dir = {},
                 int end_after_ms = -1) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const double start = NowMs();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  if (end_after_ms >= 0) {
    usleep(static_cast<useconds_t>(end_after_ms) * 1000);
    kill(child, SIGTERM);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Measured m;
  m.wall_ms = NowMs() - start;
  m.peak_kib = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

void Report(const char* what, const char* file, const Measured& m) {
  std::printf("%-40s %-9s %9.1f ms %9.1f MB peak%s\n", what, file, m.wall_ms,
              static_cast<double>(m.peak_kib) / 1024.0, m.status == 0 ? "" : "  (FAILED)");
}

// Where the bulk of the file lies.
enum class Layout {
  kOptionsFirst,  // short note lines after the options
  kOptionsLast,   // short note lines before them
  kOneLongLine,   // one note line in the section, ConCheck missing
};

// The three options and notes of another section, in lines of at most 100 bytes, up to
// the given size: a save must copy the notes through, and with the options last a read
// must get past them all. With one long line, the notes are one line in the options'
// section, longer than the reader holds: a read must pass over it, and a save copy it
// through and add the missing key after it.
void WriteSettings(const std::string& path, std::size_t bytes, Layout layout) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string options = "[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=0\r\n";
  if (layout == Layout::kOneLongLine) {
    const std::string block(1 << 20, 'n');
    out << "[Settings]\r\n; ";
    for (std::size_t size = 0; size < bytes; size += block.size()) out << block;
    out << "\r\nAdvMode=1\r\nMin=0\r\n";
    return;
  }
  if (layout == Layout::kOptionsFirst) out << options;
  out << "[Notes]\r\n";
  for (std::size_t size = options.size() + 9; size + 4 <= bytes;) {
    const std::size_t length = std::min<std::size_t>(100, bytes - size);
    out << "; " << std::string(length - 4, 'n') << "\r\n";
    size += length;
  }
  if (layout == Layout::kOptionsLast) out << options;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--load") return LoadAsAtStartUp(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--save") return SaveOnce(argv[2]);

  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string vesmo = argc > 1 ? fs::absolute(argv[1]).string() : "";
  const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;

  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vesmo-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path dir = pattern;

  struct File {
    const char* label;
    std::size_t bytes;
    Layout layout;
  };
  const File files[] = {{"100B", 100, Layout::kOptionsFirst},
                        {"large", megabytes << 20, Layout::kOptionsFirst},
                        {"large-end", megabytes << 20, Layout::kOptionsLast},
                        {"long-line", megabytes << 20, Layout::kOneLongLine}};
  std::printf(
      "settings file: 100 bytes; %zu MB of short lines after the options (large)\n"
      "and before them (large-end); one line of %zu MB among them (long-line)\n",
      megabytes, megabytes);
  for (const File& f : files) {
    const fs::path run_dir = dir / f.label;
    fs::create_directory(run_dir);
    const std::string ini = (run_dir / "vesmo.ini").string();
    WriteSettings(ini, f.bytes, f.layout);
    Report("load at start-up (check, three keys)", f.label, Measure({self, "--load", ini}));
    Report("one save (three keys)", f.label, Measure({self, "--save", ini}));
    if (!vesmo.empty()) {
      // The real program, started offscreen and asked to end 1.5 s later: its peak covers
      // start-up and the save on the way out; the time is from the signal to its end.
      // The copy lies beside the file, which is its own.
      fs::copy_file(vesmo, run_dir / "vesmo", fs::copy_options::overwrite_existing);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      constexpr int kEndAfterMs = 1500;
      Measured m = Measure({(run_dir / "vesmo").string()}, run_dir.string(), kEndAfterMs);
      m.wall_ms -= kEndAfterMs;
      Report("real program: SIGTERM to exit (saves)", f.label, m);
    }
  }
  fs::remove_all(dir);
  return 0;
}
