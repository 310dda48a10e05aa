// How replies are read and judged.
#include <gtest/gtest.h>

#include "net/curl_http_client.h"
#include "tests/net/loopback_server.h"
#include "tests/net/replies.h"
#include "tests/net/test_pump.h"

namespace net_test {
namespace {

// One scripted server behaviour and whether Get must accept it. GetSucceeds puts the reading of
// the request in front, so a script starts with the reply or with a close.
struct ReplyCase {
  const char* name;
  std::vector<Step> script;  // after the request has been read
  bool succeeds;
};

// Makes gtest name the case in its messages instead of dumping the bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// Runs one Get against a server following script; true when it succeeded. Also checks the
// client made exactly one connection carrying exactly one request: nothing is followed.
bool GetSucceeds(const std::vector<Step>& script) {
  std::vector<Step> full{ReadRequest()};
  full.insert(full.end(), script.begin(), script.end());
  LoopbackServer server({full});
  TestPump pump;
  net::CurlHttpClient client(pump);
  bool succeeded = true;
  // Only HttpError counts as a failed reply; an exception of another type escapes and fails the
  // test itself.
  try {
    client.Get(server.Url());
  } catch (const net::HttpError&) {
    succeeded = false;
  }
  // Checked after success and failure alike: a followed redirect or a retry would show up as a
  // second connection or request.
  const auto connections = server.Connections();
  EXPECT_EQ(connections.size(), 1u);
  // EXPECT_EQ does not stop the function, so an empty list must be kept from being indexed.
  // ASSERT_EQ cannot be used here, since it needs a function returning void.
  if (!connections.empty()) {
    EXPECT_EQ(connections[0].RequestCount(), 1);
  }
  return succeeded;
}

class ReplyTest : public testing::TestWithParam<ReplyCase> {};

// One body serves both groups of cases below; the prefixes BodyFraming and Status keep their test
// names apart.
TEST_P(ReplyTest, IsJudgedAsExpected) {
  EXPECT_EQ(GetSucceeds(GetParam().script), GetParam().succeeds);
}

// Headers only; each case appends its chunks, written as a size in hex, the data and a line end.
// In "6\r\n world\r\n" the leading blank is one of the six bytes, and a chunk of size 0 ends the
// body.
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// What a close means depends on the framing. With a Content-Length of 100 and 5 bytes sent, or
// with chunks lacking the final 0, the body is incomplete and Get must fail. With neither header
// the close is what ends the body, so Get must succeed.
INSTANTIATE_TEST_SUITE_P(
    BodyFraming, ReplyTest,
    testing::Values(
        ReplyCase{
            "ContentLength", {Send(Reply("HTTP/1.1 200 OK", "", std::string(200000, 'x')))}, true},
        ReplyCase{
            "ContentLengthInPieces",
            {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234"), Pause(30), Send("56789")},
            true},
        ReplyCase{"ContentLengthCutShort",
                  {Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"), Close()},
                  false},
        ReplyCase{"Chunked",
                  {Send(kChunked + "5\r\nhello\r\n"), Pause(30), Send("6\r\n world\r\n0\r\n\r\n")},
                  true},
        ReplyCase{"ChunkedCutShort", {Send(kChunked + "5\r\nhello\r\n"), Close()}, false},
        ReplyCase{"UntilClose",
                  {Send("HTTP/1.1 200 OK\r\n\r\nfirst "), Pause(30), Send("second"), Close()},
                  true},
        ReplyCase{"Http10UntilClose", {Send("HTTP/1.0 200 OK\r\n\r\nbody"), Close()}, true},
        ReplyCase{"NoReplyAtAll", {Close()}, false},
        ReplyCase{"NotHttp", {Send("hello\r\n"), Close()}, false},
        ReplyCase{"BrokenStatusLine", {Send("HTTP/1.1 abc\r\n\r\n"), Close()}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Success takes a final status from 200 to 299 and no Location with a value: 299 passes and 300
// fails even without a Location, while a 200 with one fails in either spelling of the header. The
// interim 100 is not judged; the 200 after it decides.
INSTANTIATE_TEST_SUITE_P(
    Status, ReplyTest,
    testing::Values(
        ReplyCase{"Ok200", {Send(Ok())}, true},
        ReplyCase{"NoContent204", {Send(Reply("HTTP/1.1 204 No Content", "", ""))}, true},
        ReplyCase{"Top299", {Send(Reply("HTTP/1.1 299 Whatever"))}, true},
        ReplyCase{"InterimThenOk", {Send("HTTP/1.1 100 Continue\r\n\r\n"), Send(Ok())}, true},
        ReplyCase{"BlankLocationIgnored", {Send(Ok("Location:   \r\n"))}, true},
        ReplyCase{
            "Moved301", {Send(Reply("HTTP/1.1 301 Moved", "Location: /elsewhere\r\n"))}, false},
        ReplyCase{
            "Found302", {Send(Reply("HTTP/1.1 302 Found", "Location: /elsewhere\r\n"))}, false},
        ReplyCase{"Temporary307",
                  {Send(Reply("HTTP/1.1 307 Temporary", "Location: /elsewhere\r\n"))},
                  false},
        ReplyCase{"Choices300WithoutLocation", {Send(Reply("HTTP/1.1 300 Choices"))}, false},
        ReplyCase{"NotModified304", {Send(Reply("HTTP/1.1 304 Not Modified", "", ""))}, false},
        ReplyCase{"OkWithLocation", {Send(Ok("Location: http://127.0.0.1:1/\r\n"))}, false},
        ReplyCase{"OkWithLowercaseLocation", {Send(Ok("location: /x\r\n"))}, false},
        ReplyCase{"NotFound404", {Send(Reply("HTTP/1.1 404 Not Found"))}, false},
        ReplyCase{"ServerError500", {Send(Reply("HTTP/1.1 500 Internal Server Error"))}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurlHttpClientReply, RefusedConnectionFails) {
  // Has to outlive the Get, which depends on this port refusing the connection.
  RefusingPort refusing;
  TestPump pump;
  net::CurlHttpClient client(pump);
  EXPECT_THROW(client.Get("http://127.0.0.1:" + std::to_string(refusing.port()) + "/"),
               net::HttpError);
  // A failed connection attempt must not leave the client reporting an open connection.
  EXPECT_FALSE(client.Connected());
}

// No server is needed: the first address has no host and the second uses https. Both go through
// one client, so the first failure must not keep the second Get from reporting its own.
TEST(CurlHttpClientReply, UnusableUrlFails) {
  TestPump pump;
  net::CurlHttpClient client(pump);
  EXPECT_THROW(client.Get("http://"), net::HttpError);
  EXPECT_THROW(client.Get("https://127.0.0.1:1/"), net::HttpError);
}

}  // namespace
}  // namespace net_test
