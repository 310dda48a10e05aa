// When the connection stays open, when it is closed, and that nothing is left behind.
#include <gtest/gtest.h>

#include <thread>

#include "net/curl_http_client.h"
#include "tests/net/loopback_server.h"
#include "tests/net/replies.h"
#include "tests/net/test_pump.h"

namespace net_test {
namespace {

using std::chrono::milliseconds;

// Long enough for a close that is due to reach the server many times over.
constexpr milliseconds kCloseArrives{1000};
// How long we watch for a close that must not come.
constexpr milliseconds kNoCloseWindow{100};

// One reply and what must follow from it: kept says whether the connection stays open after Get,
// succeeds whether Get returns rather than throws HttpError. The two are independent: the 404 case
// has kept true and succeeds false.
struct KeepAliveCase {
  const char* name;
  std::string reply;
  bool kept;
  bool succeeds = true;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// the struct; without it a failing case is shown as raw bytes.
void PrintTo(const KeepAliveCase& c, std::ostream* os) { *os << c.name; }

class KeepAliveTest : public testing::TestWithParam<KeepAliveCase> {};

TEST_P(KeepAliveTest, ConnectionOutlivesTheReplyOnlyWhenTheServerAllowsIt) {
  // The script has no Close() step, so the close waited for below has to come from the client.
  LoopbackServer server({{ReadRequest(), Send(GetParam().reply)}});
  TestPump pump;
  net::CurlHttpClient client(pump);
  if (GetParam().succeeds) {
    client.Get(server.Url());
  } else {
    EXPECT_THROW(client.Get(server.Url()), net::HttpError);
  }

  // For a kept connection the close must be absent first and then follow from Disconnect. For the
  // others no Disconnect comes before the wait, so Get alone must have closed.
  if (GetParam().kept) {
    EXPECT_TRUE(client.Connected());
    EXPECT_FALSE(server.WaitForClientClose(0, kNoCloseWindow));
    client.Disconnect();
  }
  EXPECT_TRUE(server.WaitForClientClose(0, kCloseArrives));
  EXPECT_FALSE(client.Connected());
  client.Disconnect();  // nothing open any more: harmless
  EXPECT_FALSE(client.Connected());
}

// A close token counts only as the whole header value, whatever its case and surrounding blanks:
// "close, x" is expected to keep the connection. An HTTP/1.0 reply closes even with keep-alive.
INSTANTIATE_TEST_SUITE_P(
    Replies, KeepAliveTest,
    testing::Values(
        KeepAliveCase{"Http11", Ok(), true},
        KeepAliveCase{"Http11KeepAlive", Ok("Connection: keep-alive\r\n"), true},
        KeepAliveCase{"Http11CloseInsideAList", Ok("Connection: close, x\r\n"), true},
        KeepAliveCase{"Http10", Reply("HTTP/1.0 200 OK"), false},
        KeepAliveCase{"Http10KeepAlive", Reply("HTTP/1.0 200 OK", "Connection: keep-alive\r\n"),
                      false},
        KeepAliveCase{"ConnectionClose", Ok("Connection: close\r\n"), false},
        KeepAliveCase{"ConnectionCloseBlanksAndCase", Ok("Connection:  CLOSE \r\n"), false},
        // A reply judged a failure leaves its connection to the next Get or Stop.
        KeepAliveCase{"FailedReply", Reply("HTTP/1.1 404 Not Found"), true, false},
        KeepAliveCase{"Redirect", Reply("HTTP/1.1 302 Found", "Location: /x\r\n"), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One script is given for three expected connections, so the test relies on the server using it
// again for the later ones.
TEST(CurlHttpClientConnection, EachGetClosesTheOldConnectionBeforeOpeningItsOwn) {
  LoopbackServer server({{ReadRequest(), Send(Ok())}});
  TestPump pump;
  net::CurlHttpClient client(pump);

  client.Get(server.Url());
  client.Get(server.Url());
  client.Get(server.Url());

  const auto connections = server.Connections();
  ASSERT_EQ(connections.size(), 3u);
  for (const auto& connection : connections) {
    // One request each shows that no Get reused the open connection; a zero in earlier_still_open
    // shows that the previous one was gone by then.
    EXPECT_EQ(connection.RequestCount(), 1);
    EXPECT_EQ(connection.earlier_still_open, 0);
  }
  EXPECT_TRUE(client.Connected());
  // Indexes start at 0: connection 1 was ended by the third Get, while connection 2 belongs to
  // that Get and stays open.
  EXPECT_TRUE(server.WaitForClientClose(1, kCloseArrives));
  EXPECT_FALSE(server.WaitForClientClose(2, kNoCloseWindow));
}

// Waits, within a bound, until the client notices on its own that the server left.
bool ClientSeesClose(net::CurlHttpClient& client) {
  const auto deadline = Clock::now() + kCloseArrives;
  // Only Connected() is called on the client here, so the close must show without a Get or
  // Disconnect. The deadline is looked at only while it still reports true.
  while (client.Connected()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

TEST(CurlHttpClientConnection, ConnectionTheServerClosedCountsAsClosedAndIsClosedOnOurSide) {
  LoopbackServer server({{ReadRequest(), Send(Ok())}});
  TestPump pump;
  net::CurlHttpClient client(pump);
  client.Get(server.Url());
  ASSERT_TRUE(client.Connected());

  server.CloseAllConnections();
  // The server must be done before descriptors are counted, or one it closes late could pass for
  // the client's.
  ASSERT_TRUE(server.WaitUntilAllFinished(kCloseArrives));
  const int fds_with_our_end_open = OpenFdCount();
  ASSERT_TRUE(ClientSeesClose(client));
  EXPECT_EQ(OpenFdCount(), fds_with_our_end_open - 1);
}

TEST(CurlHttpClientConnection, DisconnectWithNothingOpenIsHarmless) {
  LoopbackServer server({{ReadRequest(), Send(Ok())}});
  TestPump pump;
  net::CurlHttpClient client(pump);
  // Counted once the client exists, so that whatever its construction opens is part of the
  // baseline.
  const int fds_before = OpenFdCount();

  client.Disconnect();
  client.Disconnect();
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(OpenFdCount(), fds_before);

  client.Get(server.Url());
  EXPECT_TRUE(client.Connected());
}

TEST(CurlHttpClientConnection, ManyTransfersOfEveryKindLeaveNoDescriptorBehind) {
  const std::vector<std::vector<Step>> kinds{
      {ReadRequest(), Send(Ok())},
      {ReadRequest(), Send(Reply("HTTP/1.0 200 OK"))},
      {ReadRequest(), Send(Reply("HTTP/1.1 404 Not Found"))},
      {ReadRequest(), Send("HTTP/1.1 200 OK\r\n\r\nuntil close"), Close()},
      {ReadRequest(), Send("hello\r\n"), Close()},
  };
  constexpr int kRounds = 10;
  std::vector<std::vector<Step>> scripts;
  // Ten rounds of the five kinds give 50 scripts, in which script i is of kind i % 5, so a
  // different kind follows each time.
  for (int i = 0; i < kRounds; ++i) scripts.insert(scripts.end(), kinds.begin(), kinds.end());
  LoopbackServer server(scripts);
  RefusingPort refusing;
  TestPump pump;
  net::CurlHttpClient client(pump);
  const int fds_before = OpenFdCount();

  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Some kinds must fail, such as the 404, and others succeed; the outcome is not judged here,
    // only what is left open afterwards.
    try {
      client.Get(server.Url());
    } catch (const net::HttpError&) {
    }
    EXPECT_THROW(client.Get("http://127.0.0.1:" + std::to_string(refusing.port()) + "/"),
                 net::HttpError);
  }
  client.Disconnect();

  ASSERT_TRUE(server.WaitUntilAllFinished(kCloseArrives));
  // The refused attempts never reach this server, so it counts 50 connections although the client
  // made 100 transfers.
  EXPECT_EQ(server.Connections().size(), scripts.size());
  EXPECT_EQ(OpenFdCount(), fds_before);
}

}  // namespace
}  // namespace net_test
