#include "bench/page_server.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

// The port in the server's "listening PORT" line, or 0 while there is none.
int ListeningPort(const std::string& dir) {
  std::ifstream events(dir + "/events");
  std::string word;
  int port = 0;
  events >> word >> port;
  return word == "listening" ? port : 0;
}

}  // namespace

PageServer::PageServer() {
  std::string dir = (std::filesystem::temp_directory_path() / "vesmo-page-server-XXXXXX").string();
  if (!mkdtemp(dir.data())) throw std::runtime_error("no temporary folder for the page server");
  dir_ = dir;
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    // However the benchmark ends, its server goes with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execl(VESMO_TRAFFIC_SERVER, "traffic_server", "0", dir_.c_str(), "answer", nullptr);
    _exit(127);
  }
  // It comes up in a few milliseconds; ten seconds is for a machine that is busy.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((port_ = ListeningPort(dir_)) == 0) {
    if (std::chrono::steady_clock::now() > deadline || waitpid(child_, nullptr, WNOHANG) != 0) {
      Stop();
      throw std::runtime_error("the page server " VESMO_TRAFFIC_SERVER " did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

PageServer::~PageServer() { Stop(); }

void PageServer::Stop() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = -1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace bench
