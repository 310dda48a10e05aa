// The Qt backend's wait, on real descriptors and Qt's real event loop (offscreen): it
// sleeps until an event, a descriptor or its timeout, and a descriptor wakes only the
// waits that watch it, once. The bounds on time are generous; a wait that spins is told
// apart by the processor time it burns, which a sleeping wait does not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#include "ui/qt/event_wait.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double ThreadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// A descriptor that is readable once written to, until drained.
struct Signal {
  Signal() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Signal() { close(fd); }
  void Raise() const {
    const std::uint64_t one = 1;
    EXPECT_EQ(write(fd, &one, sizeof one), 8);
  }
  platform::WaitHandle ForRead() const { return platform::WaitHandle{fd, true, false}; }
  const int fd;
};

class QtEventWaitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "qt_event_wait_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);  // one per process, kept to the end
  }
  void SetUp() override {
    ASSERT_GE(ready_.fd, 0);
    // What Qt posts at start-up would end the first wait at once.
    ui::qt::ProcessWaitingEvents();
  }

  // Waits with timeout_ms and fds until stop() says so or limit_ms has passed; returns how
  // many waits that took.
  template <typename Stop>
  int WaitUntil(Stop stop, std::optional<std::uint32_t> timeout_ms,
                std::vector<platform::WaitHandle> fds, long long limit_ms) {
    const auto start = Clock::now();
    int waits = 0;
    while (!stop() && MsSince(start) < limit_ms) {
      wait_.Wait(timeout_ms, fds);
      ++waits;
    }
    return waits;
  }

  static QApplication* app_;
  ui::qt::EventWait wait_;
  Signal ready_;
};

QApplication* QtEventWaitTest::app_ = nullptr;

TEST_F(QtEventWaitTest, WaitSleepsUntilItsDescriptorIsReadyOrItsTimeoutHasPassed) {
  // A descriptor made ready by another thread ends the wait long before its timeout.
  std::thread raiser([&] {
    std::this_thread::sleep_for(milliseconds(100));
    ready_.Raise();
  });
  auto start = Clock::now();
  double cpu_before = ThreadCpuMs();
  wait_.Wait(10000, std::vector{ready_.ForRead()});
  raiser.join();
  EXPECT_GE(MsSince(start), 90);
  EXPECT_LT(MsSince(start), 5000);
  EXPECT_LT(ThreadCpuMs() - cpu_before, 50) << "the wait burnt the processor";

  // With nothing to wake it, a wait lasts its timeout, asleep.
  start = Clock::now();
  cpu_before = ThreadCpuMs();
  wait_.Wait(300, {});
  EXPECT_GE(MsSince(start), 295);
  EXPECT_LT(MsSince(start), 5000);
  EXPECT_LT(ThreadCpuMs() - cpu_before, 100) << "the wait burnt the processor";
}

TEST_F(QtEventWaitTest, EventsAreServedWhileWaiting) {
  bool served = false;
  QTimer::singleShot(100, [&] { served = true; });
  const auto start = Clock::now();
  const int waits = WaitUntil([&] { return served; }, std::nullopt, {}, 10000);
  EXPECT_TRUE(served);
  EXPECT_LT(MsSince(start), 5000);
  EXPECT_LE(waits, 3) << "waits ended without an event";
}

TEST_F(QtEventWaitTest, ADescriptorWatchedNoMoreDoesNotWakeLaterWaits) {
  // Ready and never drained, as a socket with unread data stays.
  ready_.Raise();
  auto start = Clock::now();
  wait_.Wait(10000, std::vector{ready_.ForRead()});
  EXPECT_LT(MsSince(start), 5000) << "a ready descriptor did not end the wait";

  // Neither the descriptor nor the first wait's timer may cut the next waits short.
  start = Clock::now();
  const double cpu_before = ThreadCpuMs();
  const int waits = WaitUntil([] { return false; }, 100, {}, 300);
  EXPECT_LE(waits, 4) << "the waits were woken by something they do not watch";
  EXPECT_LT(ThreadCpuMs() - cpu_before, 100) << "the waits burnt the processor";

  bool served = false;
  QTimer::singleShot(200, [&] { served = true; });
  start = Clock::now();
  wait_.Wait(std::nullopt, {});
  EXPECT_TRUE(served) << "a wait without a timeout ended before its event";

  // A descriptor a wait watched without its turning ready: ready after the wait.
  Signal later;
  wait_.Wait(50, std::vector{later.ForRead()});
  later.Raise();
  start = Clock::now();
  wait_.Wait(200, {});
  EXPECT_GE(MsSince(start), 195) << "a descriptor no wait watches ended a wait";
}

TEST_F(QtEventWaitTest, AnOuterWaitsReadyDescriptorWakesANestedWaitOnceOnly) {
  int nested_waits = 0;
  double nested_cpu = 0;
  bool handled = false;
  QTimer::singleShot(50, [&] {
    handled = true;
    // From inside the outer wait: its descriptor turns ready and stays so, while a handler
    // waits for 300 ms in slices of 100 ms, as a run waits between transfers.
    ready_.Raise();
    const double cpu_before = ThreadCpuMs();
    nested_waits = WaitUntil([] { return false; }, 100, {}, 300);
    nested_cpu = ThreadCpuMs() - cpu_before;
  });
  const auto start = Clock::now();
  WaitUntil([&] { return handled; }, 10000, {ready_.ForRead()}, 10000);
  EXPECT_GE(MsSince(start), 300) << "the handler's waits were cut short";
  EXPECT_LT(MsSince(start), 5000);
  EXPECT_GE(nested_waits, 3);
  EXPECT_LE(nested_waits, 5) << "the outer wait's descriptor kept waking the nested wait";
  EXPECT_LT(nested_cpu, 100) << "the nested waits burnt the processor";
}

TEST_F(QtEventWaitTest, APlainFileCountsAsReadyAndABadDescriptorIsLeftOut) {
  test_support::ScratchDir dir;
  const int file = open((dir / "plain").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  auto start = Clock::now();
  wait_.Wait(10000, std::vector{platform::WaitHandle{file, true, false}});
  EXPECT_LT(MsSince(start), 5000) << "poll() calls a plain file ready at once";
  close(file);

  start = Clock::now();
  wait_.Wait(200, std::vector{platform::WaitHandle{file, true, false}});  // closed by now
  EXPECT_GE(MsSince(start), 195);
  EXPECT_LT(MsSince(start), 5000);
}

}  // namespace
