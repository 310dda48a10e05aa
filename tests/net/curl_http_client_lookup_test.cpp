// A name lookup that never ends must not hold the program: Stop, the stall guard and the end
// of the program each take effect at once, and the pump keeps being served meanwhile.
//
// Each case runs in a child process with a private network and mount namespace: only the
// loopback device, and a resolver configuration naming a server of the child's own on
// 127.0.0.1:53 that reads every query and never answers. No packet leaves the machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "net/curl_http_client.h"
#include "tests/net/loopback_server.h"
#include "tests/net/replies.h"
#include "tests/net/test_pump.h"
#include "tests/support/test_support.h"

namespace net_test {
namespace {

using std::chrono::milliseconds;

// A lookup that blocks takes the resolver's timeout (5 s) or more; a second leaves room for
// a machine busy with other work.
constexpr milliseconds kAtOnce{1000};
constexpr milliseconds kPumpGap{250 + kAtOnce.count()};
// The name is in no hosts file, so only the silent name server is asked.
constexpr char kUnanswerableUrl[] = "http://lookup-never-answers.example/";
// The hosts file names this one, for the test's own server.
constexpr char kServerName[] = "vesmo-test-server";
// A case that has not reported after this long hangs.
constexpr milliseconds kCaseDeadline{20000};

long Ms(Clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(d).count());
}

// Collects what went wrong in the child, which cannot report through gtest.
class Findings {
 public:
  void Expect(bool holds, const std::string& what) {
    if (!holds) text_ << what << "\n";
  }
  std::string Text() const { return text_.str(); }

 private:
  std::ostringstream text_;
};

// The pump was served from the start of the lookup on, and never left unserved for long.
void ExpectPumpServedThroughout(const TestPump& pump, Clock::time_point get_started, Findings& f) {
  const auto& calls = pump.calls();
  f.Expect(!calls.empty(), "the pump was never served");
  if (calls.empty()) return;
  f.Expect(calls.front().at - get_started < kAtOnce,
           "the first pump came " + std::to_string(Ms(calls.front().at - get_started)) +
               " ms after Get()");
  for (std::size_t i = 1; i < calls.size(); ++i) {
    f.Expect(
        calls[i].at - calls[i - 1].at < kPumpGap,
        "the pump went unserved for " + std::to_string(Ms(calls[i].at - calls[i - 1].at)) + " ms");
  }
}

// Makes this process's network and file view private: loopback only, and a resolver that
// swallows every query. Returns why not, or an empty string.
std::string EnterPrivateNetwork(const std::filesystem::path& etc) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
    return "SKIP: no private network namespace (needs root)";
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "cannot make mounts private";
  for (const char* name : {"resolv.conf", "hosts", "nsswitch.conf"}) {
    const std::string target = std::string("/etc/") + name;
    if (!std::filesystem::exists(target))
      test_support::WriteBytes(target, "");  // a mount point for ours
    if (mount((etc / name).c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return "cannot bind-mount " + target;
    }
  }
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq loopback{};
  std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
  loopback.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  const bool up = control >= 0 && ioctl(control, SIOCSIFFLAGS, &loopback) == 0;
  if (control >= 0) close(control);
  if (!up) return "cannot bring the loopback device up";

  // The name server: takes every query and answers none. Left open until the child ends.
  const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (silent < 0 || bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return "cannot open the silent name server";
  }
  return {};
}

// Runs body in a child inside the private network; returns what it found wrong, empty when
// nothing, or "SKIP: ..." when the system refused the namespace. body may end the child
// itself with ReportAndExit.
std::string InPrivateNetwork(const std::function<std::string(int report_fd)>& body) {
  char pattern[] = "/tmp/vesmo-lookup-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return "cannot make a temporary folder";
  const std::filesystem::path etc(made);
  test_support::WriteBytes(etc / "resolv.conf",
                           "nameserver 127.0.0.1\noptions attempts:2 timeout:5\n");
  test_support::WriteBytes(etc / "hosts", std::string("127.0.0.1 localhost ") + kServerName + "\n");
  test_support::WriteBytes(etc / "nsswitch.conf", "hosts: files dns\n");

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return "cannot make a pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    std::string found = EnterPrivateNetwork(etc);
    if (found.empty()) found = body(report[1]);
    [[maybe_unused]] const auto written = write(report[1], found.data(), found.size());
    _exit(0);
  }
  close(report[1]);
  std::string found;
  bool finished = false;
  const auto deadline = Clock::now() + kCaseDeadline;
  while (child > 0 && Clock::now() < deadline) {
    pollfd readable{report[0], POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(Ms(deadline - Clock::now()))) <= 0) continue;
    char chunk[512];
    const ssize_t n = read(report[0], chunk, sizeof chunk);
    if (n <= 0) {
      finished = true;
      break;
    }
    found.append(chunk, static_cast<std::size_t>(n));
  }
  close(report[0]);
  if (child > 0 && !finished) kill(child, SIGKILL);
  if (child > 0) waitpid(child, nullptr, 0);
  std::filesystem::remove_all(etc);
  if (child < 0) return "cannot fork";
  if (!finished)
    return found + "the case did not end within " + std::to_string(Ms(kCaseDeadline)) + " ms";
  return found;
}

[[noreturn]] void ReportAndExit(int report_fd, const std::string& found) {
  [[maybe_unused]] const auto written = write(report_fd, found.data(), found.size());
  _exit(0);
}

void ExpectNothingFound(const std::string& found) {
  if (found.starts_with("SKIP: ")) GTEST_SKIP() << found.substr(6);
  EXPECT_EQ(found, "");
}

// Whether fetching the address no name server answers for failed, as it must.
bool GetOfTheUnanswerableFails(net::CurlHttpClient& client) {
  try {
    client.Get(kUnanswerableUrl);
  } catch (const net::HttpError&) {
    return true;
  }
  return false;
}

TEST(CurlHttpClientLookup, StopEndsTheGetAtOnceAndTheNextLookupWorks) {
  ExpectNothingFound(InPrivateNetwork([](int) {
    Findings f;
    TestPump pump;
    net::CurlHttpClient client(pump);
    pump.ServeAfter(milliseconds(200), [&] { client.Disconnect(); });

    const auto started = Clock::now();
    const bool failed = GetOfTheUnanswerableFails(client);
    const auto returned = Clock::now();
    f.Expect(failed, "Get() did not fail");
    f.Expect(pump.event_served_at().has_value(), "Stop was never served");
    if (pump.event_served_at()) {
      f.Expect(returned - *pump.event_served_at() < kAtOnce,
               "Get() returned " + std::to_string(Ms(returned - *pump.event_served_at())) +
                   " ms after Stop");
    }
    ExpectPumpServedThroughout(pump, started, f);

    // The lookup left behind does not get in the way of the next one, which finds the
    // server by name; the request still names the host as the address does.
    LoopbackServer server({{ReadRequest(), Send(Ok())}});
    const std::string host = std::string(kServerName) + ":" + std::to_string(server.port());
    try {
      client.Get("http://" + host + "/");
    } catch (const net::HttpError& error) {
      f.Expect(false, std::string("the next transfer failed: ") + error.what());
    }
    const auto connections = server.Connections();
    f.Expect(connections.size() == 1 &&
                 connections[0].received.find("\r\nHost: " + host + "\r\n") != std::string::npos,
             "the server did not get the request with its name as the host");
    return f.Text();
  }));
}

TEST(CurlHttpClientLookup, StallGuardGivesUpALookupOnTime) {
  ExpectNothingFound(InPrivateNetwork([](int) {
    Findings f;
    TestPump pump;
    net::CurlHttpClient client(pump);
    client.SetStallTimeout(300);

    const auto started = Clock::now();
    const bool failed = GetOfTheUnanswerableFails(client);
    const auto took = Clock::now() - started;
    f.Expect(failed, "Get() did not fail");
    f.Expect(took < milliseconds(300) + kAtOnce,
             "the stall guard of 300 ms ended the Get() after " + std::to_string(Ms(took)) + " ms");
    ExpectPumpServedThroughout(pump, started, f);
    return f.Text();
  }));
}

// The program ends from a handler served inside Get(): the client is destroyed there and the
// process leaves without returning into it.
TEST(CurlHttpClientLookup, TheProgramEndsAtOnceDuringALookup) {
  ExpectNothingFound(InPrivateNetwork([](int report_fd) {
    TestPump pump;
    auto client = std::make_unique<net::CurlHttpClient>(pump);
    pump.ServeAfter(milliseconds(200), [&] {
      const auto started = Clock::now();
      client.reset();
      const auto took = Clock::now() - started;
      Findings f;
      f.Expect(took < kAtOnce, "destroying the client took " + std::to_string(Ms(took)) + " ms");
      ReportAndExit(report_fd, f.Text());
    });
    try {
      client->Get(kUnanswerableUrl);
    } catch (const net::HttpError&) {
    }
    return std::string("Get() returned before the program ended");
  }));
}

}  // namespace
}  // namespace net_test
