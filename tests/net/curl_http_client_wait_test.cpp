// Waiting: the pump keeps the program alive, Stop ends a wait at once, the stall guard ends
// a transfer that has gone silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "net/curl_http_client.h"
#include "tests/net/loopback_server.h"
#include "tests/net/replies.h"
#include "tests/net/test_pump.h"

namespace net_test {
namespace {

using std::chrono::milliseconds;

// What a busy machine may add to anything that happens at once; a wait that is not ended
// goes on for good, or for the stall guard's time at least.
constexpr milliseconds kPromptly{1000};
constexpr int kStallTimeoutMs = 300;

milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// Stop pressed after this long: 0 lands while curl is still connecting, 100 while it
// waits for a reply that never comes.
class DisconnectWhileWaitingTest : public testing::TestWithParam<int> {};

TEST_P(DisconnectWhileWaitingTest, EndsTheGetAtOnceAndLeavesNothingBehind) {
  LoopbackServer stalling({{ReadRequest()}});
  LoopbackServer answering({{ReadRequest(), Send(Ok())}});
  TestPump pump;
  net::CurlHttpClient client(pump);
  const int fds_before = OpenFdCount();
  bool connected_while_waiting = false;
  pump.ServeAfter(milliseconds(GetParam()), [&] {
    connected_while_waiting = client.Connected();
    client.Disconnect();
  });

  EXPECT_THROW(client.Get(stalling.Url()), net::HttpError);
  const auto stop = pump.event_served_at();
  ASSERT_TRUE(stop.has_value());
  EXPECT_LT(Since(*stop), kPromptly);
  EXPECT_TRUE(connected_while_waiting);
  EXPECT_FALSE(client.Connected());
  ASSERT_TRUE(stalling.WaitForClientClose(0, kPromptly));
  EXPECT_LT(*stalling.Connections()[0].client_closed - *stop, kPromptly);

  // The client is fit for the next transfer, and the given-up one left no socket open.
  client.Get(answering.Url());
  EXPECT_TRUE(client.Connected());
  client.Disconnect();
  EXPECT_TRUE(stalling.WaitUntilAllFinished(kPromptly));
  EXPECT_TRUE(answering.WaitUntilAllFinished(kPromptly));
  EXPECT_EQ(OpenFdCount(), fds_before);
}

INSTANTIATE_TEST_SUITE_P(StopAfterMs, DisconnectWhileWaitingTest, testing::Values(0, 100));

struct StallCase {
  const char* name;
  std::vector<Step> script;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StallGuardTest : public testing::TestWithParam<StallCase> {};

TEST_P(StallGuardTest, EndsATransferThatWentSilent) {
  LoopbackServer server({GetParam().script});
  TestPump pump;
  net::CurlHttpClient client(pump);
  client.SetStallTimeout(kStallTimeoutMs);

  const auto start = Clock::now();
  EXPECT_THROW(client.Get(server.Url()), net::HttpError);
  // The guard counts whole milliseconds of the tick count, so allow it one tick early.
  EXPECT_GE(Since(start), milliseconds(kStallTimeoutMs - 1));
  EXPECT_LT(Since(start), milliseconds(kStallTimeoutMs) + kPromptly);
  EXPECT_TRUE(server.WaitForClientClose(0, kPromptly));
  EXPECT_FALSE(client.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, StallGuardTest,
    testing::Values(StallCase{"NeverAnswers", {ReadRequest()}},
                    StallCase{"StopsMidHeaders", {ReadRequest(), Send("HTTP/1.1 200 OK\r\n")}},
                    StallCase{"StopsMidBody",
                              {ReadRequest(),
                               Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurlHttpClientWait, StallGuardMeasuresSilenceNotTheWholeTransfer) {
  std::vector<Step> trickle{ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n")};
  for (int i = 0; i < 6; ++i) {
    trickle.push_back(Pause(kStallTimeoutMs / 3));
    trickle.push_back(Send("x"));
  }
  LoopbackServer server({trickle});
  TestPump pump;
  net::CurlHttpClient client(pump);
  client.SetStallTimeout(kStallTimeoutMs);

  const auto start = Clock::now();
  EXPECT_NO_THROW(client.Get(server.Url()));
  EXPECT_GT(Since(start), milliseconds(kStallTimeoutMs));
}

// The guard keeps the program's time, not the system's: on a clock that runs ten times as
// fast and wraps meanwhile, three seconds of silence pass in a third of a second.
TEST(CurlHttpClientWait, StallGuardKeepsTheProgramsClock) {
  LoopbackServer server({{ReadRequest()}});
  TestPump pump;
  pump.SetClock(std::numeric_limits<std::uint32_t>::max() - 1000, 10);
  net::CurlHttpClient client(pump);
  client.SetStallTimeout(3000);

  const auto start = Clock::now();
  EXPECT_THROW(client.Get(server.Url()), net::HttpError);
  EXPECT_GE(Since(start), milliseconds(300 - 1));
  EXPECT_LT(Since(start), milliseconds(300) + kPromptly);
}

TEST(CurlHttpClientWait, PumpIsServedAtLeastEveryQuarterSecondWhileTheServerStalls) {
  LoopbackServer server({{ReadRequest()}});
  TestPump pump;
  net::CurlHttpClient client(pump);
  client.SetStallTimeout(3000);

  const Clock::time_point start = Clock::now();
  EXPECT_THROW(client.Get(server.Url()), net::HttpError);
  const Clock::time_point end = Clock::now();

  const auto& calls = pump.calls();
  ASSERT_GE(calls.size(), 3u);
  // Each call waits until something happens: a wait that returned at once while the
  // server is silent would be called thousands of times in those three seconds.
  EXPECT_LE(calls.size(), 40u);
  // Served from the start of the silence to its end, never a quarter second without a
  // call; a busy machine may wake the test late, which kPromptly allows for.
  const auto quarter_second_or_so = milliseconds(250) + kPromptly;
  EXPECT_LT(calls.front().at - start, quarter_second_or_so);
  EXPECT_LT(end - calls.back().at, quarter_second_or_so);
  bool waited_on_the_connection = false;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_GE(calls[i].timeout_ms, 0);
    EXPECT_LE(calls[i].timeout_ms, 250);
    if (i > 0) {
      EXPECT_LT(calls[i].at - calls[i - 1].at, quarter_second_or_so);
    }
    waited_on_the_connection |= std::any_of(calls[i].sockets.begin(), calls[i].sockets.end(),
                                            [](const auto& s) { return s.want_read; });
  }
  EXPECT_TRUE(waited_on_the_connection);
}

TEST(CurlHttpClientWait, WorksWithAPumpThatCannotWatchSockets) {
  LoopbackServer server({{ReadRequest(), Send(Ok())}});
  TestPump deaf_pump(/*watch_sockets=*/false);
  net::CurlHttpClient client(deaf_pump);

  client.Get(server.Url());
  EXPECT_EQ(server.Connections().size(), 1u);
  EXPECT_TRUE(client.Connected());
}

}  // namespace
}  // namespace net_test
