#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/shell.h"
#include "tests/support/test_support.h"

namespace {

using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// An opener of our own first on PATH: it writes its arguments, one a line, and the set of
// signals it was started with ignored, then a last line that says it is done.
class OpenAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string opener = dir_ / "xdg-open";
    WriteBytes(opener,
               "#!/bin/sh\n"
               "out='" +
                   dir_.path() +
                   "/seen'\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
                   "grep '^SigIgn:' /proc/self/status >> \"$out.part\"\n"
                   "mv \"$out.part\" \"$out\"\n");
    chmod(opener.c_str(), 0755);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (dir_.path() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    signal(SIGPIPE, SIG_DFL);
  }

  // What the opener wrote, once it is there (the opener runs detached).
  std::string Seen() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (FILE* f = std::fopen((dir_ / "seen").c_str(), "r")) {
        std::fclose(f);
        return ReadBytes(dir_ / "seen");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "(the opener never ran)";
  }

  ScratchDir dir_;
  std::string saved_path_;
};

TEST_F(OpenAddressTest, TheAddressIsOneArgumentThatNoShellReads) {
  platform::OpenAddress("mailto:a b;c$(touch x)`id`@example.org");
  const std::string seen = Seen();
  EXPECT_EQ(seen.substr(0, seen.find('\n') + 1), "mailto:a b;c$(touch x)`id`@example.org\n");
  EXPECT_EQ(seen.find("SigIgn"), seen.find('\n') + 1) << seen;  // one argument only
}

// The program ignores SIGPIPE; the opener must not inherit that (a shell script's
// pipelines rely on the default).
TEST_F(OpenAddressTest, TheOpenerStartsWithBrokenPipesEndingItAsUsual) {
  signal(SIGPIPE, SIG_IGN);
  platform::OpenAddress("http://www.example.org/");
  const std::string seen = Seen();
  const auto at = seen.find("SigIgn:");
  ASSERT_NE(at, std::string::npos) << seen;
  const unsigned long long ignored = std::strtoull(seen.c_str() + at + 7, nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0U) << seen;
}

}  // namespace
