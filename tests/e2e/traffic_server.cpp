// A web server for the end-to-end tests and the benchmarks, on 127.0.0.1:PORT (PORT 0: a
// port the system picks). It records what it sees in DIR: "events" ("listening PORT" once
// it takes connections, then one line per accepted or closed connection), "request-N" (the
// exact bytes connection N sent) and "log" (every accept, request, finished reply and close
// with its time in milliseconds since the epoch). MODE says how it answers a request:
//   answer  a small page, keeping the connection open (the default)
//   silent  never: it reads on and sends nothing
//   reset   not at all: the connection is reset at once
//   huge    a page of 100 MB, sent at 25 MB a second, keeping the connection open; its
//           last slice waits until a file DIR/finish exists, so that a test can act
//           while the page is still coming, however slow the machine
//
//   traffic_server PORT DIR [MODE]
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const char kReply[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello";
constexpr std::size_t kHugeBody = 100 * 1000 * 1000;
constexpr std::size_t kHugeSlice = 250 * 1000;  // sent every 10 ms
constexpr int kSliceMs = 10;

struct Connection {
  int number;
  std::string pending;      // bytes of a request not yet answered
  std::size_t to_send = 0;  // bytes of a huge body still to go
};

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Log(const std::string& dir, const std::string& line) {
  std::ofstream(dir + "/events", std::ios::app) << line << std::endl;
}

// Whether the test lets the last slice of a huge page go.
bool Finish(const std::string& dir) { return access((dir + "/finish").c_str(), F_OK) == 0; }

void TimedLog(const std::string& dir, const std::string& what, int number) {
  std::ofstream(dir + "/log", std::ios::app)
      << NowMs() << ' ' << what << ' ' << number << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: traffic_server PORT DIR [answer|silent|reset|huge]\n");
    return 2;
  }
  const std::string dir = argv[2];
  const std::string mode = argc == 4 ? argv[3] : "answer";
  if (mode != "answer" && mode != "silent" && mode != "reset" && mode != "huge") {
    std::fprintf(stderr, "traffic_server: unknown mode %s\n", mode.c_str());
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);  // a client gone in the middle of a huge body
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("traffic_server");
    return 1;
  }
  Log(dir, "listening " + std::to_string(ntohs(address.sin_port)));

  std::map<int, Connection> connections;
  const std::string filler(kHugeSlice, 'x');
  int accepted = 0;
  for (;;) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    bool sending = false;
    for (const auto& [fd, connection] : connections) {
      fds.push_back({fd, POLLIN, 0});
      sending = sending || connection.to_send > 0;
    }
    if (poll(fds.data(), fds.size(), sending ? kSliceMs : -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) {
        connections[fd] = Connection{++accepted, {}};
        Log(dir, "accept " + std::to_string(accepted));
        TimedLog(dir, "accept", accepted);
      }
    }
    std::vector<int> gone;
    for (std::size_t i = 1; i < fds.size(); ++i) {
      const int fd = fds[i].fd;
      Connection& connection = connections[fd];
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
          gone.push_back(fd);
          continue;
        }
        std::ofstream(dir + "/request-" + std::to_string(connection.number),
                      std::ios::app | std::ios::binary)
            .write(buffer, got);
        connection.pending.append(buffer, static_cast<std::size_t>(got));
        if (connection.pending.find("\r\n\r\n") != std::string::npos) {
          connection.pending.clear();
          TimedLog(dir, "request", connection.number);
          if (mode == "answer") {
            [[maybe_unused]] const ssize_t sent = write(fd, kReply, sizeof kReply - 1);
            TimedLog(dir, "replied", connection.number);
          } else if (mode == "reset") {
            const linger abort_at_close{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_at_close, sizeof abort_at_close);
            gone.push_back(fd);
            continue;
          } else if (mode == "huge") {
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                "Content-Length: " +
                std::to_string(kHugeBody) + "\r\n\r\n";
            [[maybe_unused]] const ssize_t sent = write(fd, head.data(), head.size());
            connection.to_send = kHugeBody;
          }
        }
      }
      if (connection.to_send > 0 && (connection.to_send > kHugeSlice || Finish(dir))) {
        // Blocking writes of one slice: the client reads far faster than we pace.
        const std::size_t slice = std::min(connection.to_send, kHugeSlice);
        if (write(fd, filler.data(), slice) != static_cast<ssize_t>(slice)) {
          gone.push_back(fd);
          continue;
        }
        connection.to_send -= slice;
        if (connection.to_send == 0) TimedLog(dir, "replied", connection.number);
      }
    }
    for (const int fd : gone) {
      Log(dir, "close " + std::to_string(connections[fd].number));
      TimedLog(dir, "close", connections[fd].number);
      close(fd);
      connections.erase(fd);
    }
  }
}
