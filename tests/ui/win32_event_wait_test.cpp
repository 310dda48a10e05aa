// The Windows backend's wait on the system's own objects (run under Wine): it sleeps until
// its deadline, an event object, a posted message or a socket wakes it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ui/win32/win32_backend.h"
#include "ui/win32/windows_api.h"

namespace {

using ui::win32::Win32Backend;

// Unsigned subtraction stays right when the tick count wraps to 0: from 0xFFFFFFF0 to 0x10 it
// gives 0x20, that is 32 ms.
std::uint32_t Elapsed(std::uint32_t since) { return GetTickCount() - since; }

// The wait, on a backend with no windows at all.
class WaitTest : public ::testing::Test {
 protected:
  // The tests share one thread and so one message queue; serving it first keeps a leftover message
  // from ending a wait early.
  WaitTest() { backend_.ProcessMessages(); }
  Win32Backend backend_;
};

TEST_F(WaitTest, NothingHappeningEndsTheWaitAtItsDeadline) {
  for (std::uint32_t timeout_ms : {0u, 150u, 400u}) {
    SCOPED_TRACE(timeout_ms);
    const std::uint32_t start = GetTickCount();
    backend_.WaitAndProcess(timeout_ms, {});
    const std::uint32_t waited = Elapsed(start);
    // The tick count moves in steps of up to 16 ms on Windows.
    EXPECT_GE(waited + 16, timeout_ms);
    EXPECT_LT(waited, timeout_ms + 2000);
  }
}

TEST_F(WaitTest, ASetEventObjectWakesTheWait) {
  // Manual-reset and initially unset: once set it stays set, so the wait still ends if the setter
  // happens to run first.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  std::thread setter([event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SetEvent(event);
  });
  const platform::WaitHandle fds[] = {
      {reinterpret_cast<platform::NativeHandle>(event), false, false, true}};
  const std::uint32_t start = GetTickCount();
  backend_.WaitAndProcess(20000, fds);
  const std::uint32_t waited = Elapsed(start);
  // The setter uses the event, so it must have finished before CloseHandle.
  setter.join();
  EXPECT_GE(waited + 16, 100u);
  // Half the 20000 ms deadline: a wait that merely timed out cannot pass.
  EXPECT_LT(waited, 10000u) << "the event did not wake the wait";
  CloseHandle(event);
}

TEST_F(WaitTest, APostedMessageWakesTheWaitAndIsServed) {
  // Taken here because inside the lambda the call would give the poster's own id.
  std::atomic<DWORD> thread_id{GetCurrentThreadId()};
  std::thread poster([&thread_id] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PostThreadMessageW(thread_id, WM_APP + 7, 0, 0);
  });
  const std::uint32_t start = GetTickCount();
  backend_.WaitAndProcess(20000, {});
  poster.join();
  EXPECT_LT(Elapsed(start), 10000u);
  MSG left;
  EXPECT_FALSE(PeekMessageW(&left, nullptr, WM_APP + 7, WM_APP + 7, PM_NOREMOVE))
      << "the message was left waiting";
}

// Two ends of a connection on the loopback interface; the client end is non-blocking, as
// the HTTP client's sockets are.
class SocketWaitTest : public WaitTest {
 protected:
  // Port 0 lets the system choose a free port, and getsockname reads it back into the address that
  // connect then uses. The listen backlog completes the connection before accept is called, so one
  // thread can play both ends.
  void SetUp() override {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener_, INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener_, 1), 0);
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    client_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    server_ = accept(listener_, nullptr, nullptr);
    ASSERT_NE(server_, INVALID_SOCKET);
    // Set only after connect, which on a non-blocking socket would return before the connection is
    // made and fail the assertion above.
    u_long non_blocking = 1;
    ioctlsocket(client_, FIONBIO, &non_blocking);
  }
  // Also runs after a failed assertion in SetUp, when some sockets may still be INVALID_SOCKET;
  // closesocket then only returns an error.
  void TearDown() override {
    closesocket(server_);
    closesocket(client_);
    closesocket(listener_);
  }

  platform::WaitHandle Watch(bool read, bool write) const {
    return platform::WaitHandle{static_cast<platform::NativeHandle>(client_), read, write, false};
  }

  SOCKET listener_ = INVALID_SOCKET, client_ = INVALID_SOCKET, server_ = INVALID_SOCKET;
};

TEST_F(SocketWaitTest, DataArrivingWakesTheWaitAndStaysToBeRead) {
  std::thread sender([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send(server_, "x", 1, 0);
  });
  const platform::WaitHandle fds[] = {Watch(true, false)};
  const std::uint32_t start = GetTickCount();
  backend_.WaitAndProcess(20000, fds);
  const std::uint32_t waited = Elapsed(start);
  sender.join();
  EXPECT_LT(waited, 10000u) << "the data did not wake the wait";
  char byte = 0;
  // The socket is non-blocking, so 1 here means that the byte was still there: the wait reports
  // data without consuming it.
  EXPECT_EQ(recv(client_, &byte, 1, 0), 1);
  EXPECT_EQ(byte, 'x');

  // Data waiting from before the wait ends it at once, and so does it again.
  send(server_, "yz", 2, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Nothing is read between the rounds. Winsock does not signal FD_READ anew until a receive call
  // is made, so a wait relying on fresh signals alone would sleep through the second round.
  for (int round = 0; round < 2; ++round) {
    const std::uint32_t again = GetTickCount();
    backend_.WaitAndProcess(20000, fds);
    EXPECT_LT(Elapsed(again), 5000u) << "round " << round;
  }
}

TEST_F(SocketWaitTest, AWritableSocketEndsTheWaitAtOnceEveryTime) {
  const platform::WaitHandle fds[] = {Watch(false, true)};
  // Winsock signals FD_WRITE after connecting and then only after a send has failed for lack of
  // room. Nothing is sent here, so the later rounds need the socket's present state to be noticed.
  for (int round = 0; round < 3; ++round) {
    const std::uint32_t start = GetTickCount();
    backend_.WaitAndProcess(20000, fds);
    EXPECT_LT(Elapsed(start), 5000u) << "round " << round;
  }
}

TEST_F(SocketWaitTest, TheOtherEndClosingWakesAReadingWait) {
  std::thread closer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Shutdown ends the stream, which the client sees as readable, but leaves the handle for
    // TearDown to close.
    shutdown(server_, SD_BOTH);
  });
  const platform::WaitHandle fds[] = {Watch(true, false)};
  const std::uint32_t start = GetTickCount();
  backend_.WaitAndProcess(20000, fds);
  closer.join();
  EXPECT_LT(Elapsed(start), 10000u);
}

TEST_F(SocketWaitTest, AQuietSocketLetsTheWaitRunToItsDeadline) {
  const platform::WaitHandle fds[] = {Watch(true, false)};
  const std::uint32_t start = GetTickCount();
  backend_.WaitAndProcess(300, fds);
  const std::uint32_t waited = Elapsed(start);
  EXPECT_GE(waited + 16, 300u);
  EXPECT_LT(waited, 5000u);
}

}  // namespace
