// What goes out on the wire: the request, byte for byte, and where it goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "net/curl_http_client.h"
#include "tests/net/loopback_server.h"
#include "tests/net/replies.h"
#include "tests/net/test_pump.h"
#include "tests/net/test_sockets.h"

namespace net_test {
namespace {

// The expected target is written out apart from the path, so a case states what must go out and
// not just what went in. In DotsKept both are "/a/../b", which fails if the client folds the path
// to "/b".
struct RequestCase {
  const char* name;
  const char* host;  // as written in the URL
  const char* path;  // as written in the URL after host:port
  const char* request_target;
};

// Test names show the case, not its bytes.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class RequestBytesTest : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestBytesTest, SendsExactlyTheFixedRequest) {
  const RequestCase& c = GetParam();
  LoopbackServer server({{ReadRequest(), Send(Ok())}});
  TestPump pump;
  net::CurlHttpClient client(pump);

  // The port is known only once the server is up. The same string goes into the URL and the
  // expected Host line, so "LocalHost" must come out with its capitals.
  const std::string host_port = std::string(c.host) + ":" + std::to_string(server.port());
  client.Get("http://" + host_port + c.path);

  // The server replies only after recording a whole request head, so a Get that has its reply
  // finds the request in this snapshot.
  const auto connections = server.Connections();
  ASSERT_EQ(connections.size(), 1u);
  // Comparing everything received also catches an extra header, a changed order or a second
  // request on the same connection.
  EXPECT_EQ(connections[0].received, std::string("GET ") + c.request_target + " HTTP/1.1\r\n" +
                                         "Host: " + host_port + "\r\n" +
                                         "Accept: text/html, */*\r\n"
                                         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                         "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Urls, RequestBytesTest,
                         testing::Values(RequestCase{"RootPath", "127.0.0.1", "/", "/"},
                                         RequestCase{"NoPath", "127.0.0.1", "", "/"},
                                         RequestCase{"PathAndQuery", "127.0.0.1",
                                                     "/dir/page.html?a=1", "/dir/page.html?a=1"},
                                         RequestCase{"DotsKept", "127.0.0.1", "/a/../b", "/a/../b"},
                                         RequestCase{"HostName", "localhost", "/", "/"},
                                         RequestCase{"HostNameCaseKept", "LocalHost", "/", "/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before SetEnv, which may invalidate the pointer from getenv. If the
    // variable was not set, old_ stays empty and the destructor removes the variable again.
    if (const char* old = std::getenv(name)) old_ = old;
    sockets::SetEnv(name, value);
  }
  ~ScopedEnv() { sockets::SetEnv(name_, old_ ? old_->c_str() : nullptr); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CurlHttpClientProxy, GoesStraightToTheHostWhateverTheEnvironmentSays) {
  LoopbackServer server({{ReadRequest(), Send(Ok())}});
  // A proxy that would take the request instead, were it used.
  LoopbackServer proxy({{ReadRequest(), Send(Ok())}});
  const std::string proxy_url = proxy.Url();
  // These objects are destroyed in reverse order. Where names differing only in case mean one
  // variable, as on Windows, the later object puts back the earlier one's value and the earlier
  // one the original.
  ScopedEnv http_proxy("http_proxy", proxy_url.c_str());
  ScopedEnv http_proxy_upper("HTTP_PROXY", proxy_url.c_str());
  ScopedEnv all_proxy("ALL_PROXY", proxy_url.c_str());
  ScopedEnv all_proxy_lower("all_proxy", proxy_url.c_str());
  ScopedEnv no_proxy("no_proxy", "");

  TestPump pump;
  net::CurlHttpClient client(pump);
  client.Get(server.Url());

  EXPECT_EQ(server.Connections().size(), 1u);
  EXPECT_TRUE(proxy.Connections().empty());
}

}  // namespace
}  // namespace net_test
