// A save killed at any point leaves the settings file either as it was or as the save
// meant it, never cut short or empty.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace {

using test_support::ReadBytes;
using test_support::ScratchDir;

// A long line makes each save slow enough that kills land in the middle of it.
const std::string kPadLine = "Pad=" + std::string(256 * 1024, 'p') + "\r\n";

std::string CompleteForm(int adv_mode, int min, int con_check) {
  return "[Settings]\r\nAdvMode=" + std::to_string(adv_mode) + "\r\nMin=" + std::to_string(min) +
         "\r\nConCheck=" + std::to_string(con_check) + "\r\n" + kPadLine;
}

pid_t StartSaveLoop(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    execl(PROFILE_SAVE_LOOP, PROFILE_SAVE_LOOP, path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

TEST(ProfileKill, FileIsAlwaysOneOfTheCompleteForms) {
  std::set<std::string> complete_forms;
  for (int bits = 0; bits < 8; ++bits) {
    complete_forms.insert(CompleteForm(bits & 1, (bits >> 1) & 1, (bits >> 2) & 1));
  }

  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  test_support::WriteBytes(ini, CompleteForm(0, 0, 0));

  // Kills must fall before, inside and after saves. A save costs from well under a
  // millisecond (tmpfs) to tens of them (fsync on a disk): spread the kills over a few
  // saves' time, as measured here with one save from a fresh process.
  const auto start = std::chrono::steady_clock::now();
  const auto one_save =
      test_support::RunChild({PROFILE_TOOL, "write", ini, "Settings", "Min", "0"});
  ASSERT_EQ(one_save.exit_code, 0) << one_save.output;
  const auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  int max_delay_us = static_cast<int>(std::clamp<long long>(3 * save_us, 3000, 50000));

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::set<std::string> seen;
  for (int round = 0; round < 300; ++round) {
    // A machine that got busier after the measure starts the loop later than measured:
    // when no kill has met a save yet, the delays grow.
    if (round % 50 == 49 && seen.size() < 2) max_delay_us *= 2;
    const pid_t child = StartSaveLoop(ini);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, max_delay_us)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the save loop stopped by itself, status " << status;

    const std::string content = ReadBytes(ini);
    ASSERT_TRUE(complete_forms.count(content))
        << "round " << round << " (seed " << seed << "): " << content.size()
        << " bytes, not a complete form: " << content.substr(0, 60);
    seen.insert(content);
  }
  // Guards against a loop that never got to save: the kills must have met real saves.
  EXPECT_GE(seen.size(), 2u);

  // A killed save may leave its temporary behind (it died before the rename, so the
  // temporary never replaced the file). The next save clears those of dead writers.
  const auto result = test_support::RunChild({PROFILE_TOOL, "write", ini, "Settings", "Min", "1"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

}  // namespace
