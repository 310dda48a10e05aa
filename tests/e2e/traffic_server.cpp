// A web server for the end-to-end tests: answers every request with a small page and
// keeps the connection open. It records what it sees in DIR: "events" (one line per
// accepted or closed connection) and "request-N", the exact bytes connection N sent.
//
//   traffic_server PORT DIR
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello";

struct Connection {
  int number;
  std::string pending;  // bytes of a request not yet answered
};

void Log(const std::string& dir, const std::string& line) {
  std::ofstream(dir + "/events", std::ios::app) << line << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: traffic_server PORT DIR\n");
    return 2;
  }
  const std::string dir = argv[2];
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0) {
    std::perror("traffic_server");
    return 1;
  }
  Log(dir, "listening");

  std::map<int, Connection> connections;
  int accepted = 0;
  for (;;) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (const auto& [fd, connection] : connections) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) {
        connections[fd] = Connection{++accepted, {}};
        Log(dir, "accept " + std::to_string(accepted));
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Connection& connection = connections[fds[i].fd];
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        Log(dir, "close " + std::to_string(connection.number));
        close(fds[i].fd);
        connections.erase(fds[i].fd);
        continue;
      }
      std::ofstream(dir + "/request-" + std::to_string(connection.number),
                    std::ios::app | std::ios::binary)
          .write(buffer, got);
      connection.pending.append(buffer, static_cast<std::size_t>(got));
      if (connection.pending.find("\r\n\r\n") != std::string::npos) {
        connection.pending.clear();
        [[maybe_unused]] const ssize_t sent = write(fds[i].fd, kReply, sizeof kReply - 1);
      }
    }
  }
}
