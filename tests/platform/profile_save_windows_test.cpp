// Two programs saving the same settings file at the same moment (two Vesmo windows closed
// at once, by the setup program or at log-off): a save that meets the file held by the
// other for a moment waits briefly and tries again, so that both go through; a file held
// for longer, or refused, still fails with the message, and soon.
#include <windows.h>
// The system's own profile function of that name is a macro; ours is meant here.
#undef WriteProfileString

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/module_path.h"
#include "platform/profile/profile.h"
#include "tests/support/test_support.h"

namespace {

using platform::WriteProfileString;
using test_support::PathFromUtf8;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

std::string CompleteForm(int adv_mode, int min, int con_check) {
  return "[Settings]\r\nAdvMode=" + std::to_string(adv_mode) + "\r\nMin=" + std::to_string(min) +
         "\r\nConCheck=" + std::to_string(con_check) + "\r\n";
}

// A save loop (profile_save_loop.exe, beside this program) making rounds of three saves,
// its error output going to log.
class SaveLoop {
 public:
  SaveLoop(const std::string& ini, int rounds, const std::string& log) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    log_ = CreateFileW(PathFromUtf8(log).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::wstring program =
        PathFromUtf8(platform::ModuleDirectory() + "profile_save_loop.exe").wstring();
    std::wstring command =
        L"\"" + program + L"\" \"" + PathFromUtf8(ini).wstring() + L"\" " + std::to_wstring(rounds);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = log_;
    startup.hStdError = log_;
    started_ = log_ != INVALID_HANDLE_VALUE &&
               CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &process_);
  }
  SaveLoop(const SaveLoop&) = delete;
  SaveLoop& operator=(const SaveLoop&) = delete;
  ~SaveLoop() {
    if (started_) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    if (log_ != INVALID_HANDLE_VALUE) CloseHandle(log_);
  }

  bool Started() const { return started_; }
  HANDLE Process() const { return process_.hProcess; }
  // Its exit code once it has ended; STILL_ACTIVE before.
  DWORD ExitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  HANDLE log_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

TEST(ProfileSaveWindows, TwoProgramsSavingInATightLoopBothGoThrough) {
  ScratchDir dir;
  ScratchDir logs;
  const std::string ini = dir / "vesmo.ini";
  WriteBytes(ini, CompleteForm(0, 0, 0));

  // Each round flips all three settings; the two loops meet on nearly every save.
  const int rounds = 100;
  SaveLoop first(ini, rounds, logs / "first.log");
  SaveLoop second(ini, rounds, logs / "second.log");
  ASSERT_TRUE(first.Started() && second.Started()) << "could not start profile_save_loop.exe";
  const HANDLE both[] = {first.Process(), second.Process()};
  ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, 300000), WAIT_OBJECT_0)
      << "the save loops did not end within 5 minutes";
  EXPECT_EQ(first.ExitCode(), 0u) << ReadBytes(logs / "first.log");
  EXPECT_EQ(second.ExitCode(), 0u) << ReadBytes(logs / "second.log");

  std::set<std::string> complete_forms;
  for (int bits = 0; bits < 8; ++bits) {
    complete_forms.insert(CompleteForm(bits & 1, (bits >> 1) & 1, (bits >> 2) & 1));
  }
  EXPECT_TRUE(complete_forms.count(ReadBytes(ini))) << ReadBytes(ini);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"}) << "a temporary was left";
}

// The file held by another program that shares it with nobody: the open it meets.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path)
      : h_(CreateFileW(PathFromUtf8(path).wstring().c_str(), GENERIC_READ, 0, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() { Release(); }
  bool Held() const { return h_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (Held()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ProfileSaveWindows, AFileBusyForAMomentIsWaitedForAndSaved) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  WriteBytes(ini, CompleteForm(0, 0, 0));
  HeldFile held(ini);
  ASSERT_TRUE(held.Held());
  std::thread release([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.Release();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(WriteProfileString(ini, "Settings", "Min", "1"));
  const double waited = SecondsSince(start);
  release.join();
  EXPECT_GE(waited, 0.25) << "the save did not meet the busy file";
  EXPECT_EQ(ReadBytes(ini), CompleteForm(0, 1, 0));
  EXPECT_EQ(platform::ReadProfileString(ini, "Settings", "Min", "def"), "1");
}

TEST(ProfileSaveWindows, AFileHeldLongerStillFailsWithTheMessageWithinASecondOrSo) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  WriteBytes(ini, CompleteForm(0, 0, 0));
  HeldFile held(ini);
  ASSERT_TRUE(held.Held());
  const auto start = std::chrono::steady_clock::now();
  try {
    WriteProfileString(ini, "Settings", "Min", "1");
    ADD_FAILURE() << "the write went through a file held without sharing";
  } catch (const platform::ProfileWriteError& error) {
    EXPECT_EQ(std::string(error.what()), "nach " + ini + " kann nicht geschrieben werden");
  }
  const double waited = SecondsSince(start);
  EXPECT_GE(waited, 0.9) << "gave up without waiting for the busy file";
  EXPECT_LT(waited, 3.0) << "a file held for good kept the save waiting";
  held.Release();
  EXPECT_EQ(ReadBytes(ini), CompleteForm(0, 0, 0));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

TEST(ProfileSaveWindows, ARefusalIsNotWaitedFor) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  WriteBytes(ini, CompleteForm(0, 0, 0));
  const std::wstring wide = PathFromUtf8(ini).wstring();
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(WriteProfileString(ini, "Settings", "Min", "1"), platform::ProfileWriteError);
  EXPECT_LT(SecondsSince(start), 0.5) << "a write-protected file was waited for";
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(ini), CompleteForm(0, 0, 0));
}

}  // namespace
