// What one transfer costs our client, next to the curl command fetching the same page, and
// whether memory and descriptors stay flat over a long run of transfers.
//
//   bench_http [transfers] [curl-runs] [long-run-transfers]
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/page_server.h"
#include "net/curl_http_client.h"

extern char** environ;

namespace {

// The program's event loop reduced to waiting on the client's sockets.
class PollPump : public net::EventPump {
 public:
  void WaitAndPump(std::span<const platform::WaitHandle> sockets, int timeout_ms) override {
    std::vector<pollfd> polled;
    for (const auto& s : sockets) {
      polled.push_back(
          {s.handle, short((s.want_read ? POLLIN : 0) | (s.want_write ? POLLOUT : 0)), 0});
    }
    poll(polled.data(), polled.size(), timeout_ms);
  }
  std::uint32_t TickCount() override {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
  }
};

double CpuSeconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long ResidentKib() {
  long pages_total = 0, pages_resident = 0;
  std::ifstream("/proc/self/statm") >> pages_total >> pages_resident;
  return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int OpenFds() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

int ArgOr(int argc, char** argv, int index, int fallback) {
  return argc > index ? std::atoi(argv[index]) : fallback;
}

struct Cost {
  int transfers = 0;
  double cpu_us_per_transfer = 0;
  long peak_kib = 0;
  bool available = false;
};

Cost MeasureClient(const std::string& url, int transfers) {
  PollPump pump;
  net::CurlHttpClient client(pump);
  // The benchmark runs on the main thread; the server is another process.
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  for (int i = 0; i < transfers; ++i) client.Get(url);
  getrusage(RUSAGE_THREAD, &after);
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  return {transfers, (CpuSeconds(after) - CpuSeconds(before)) * 1e6 / transfers, self.ru_maxrss,
          true};
}

// Runs `curl -s -o /dev/null url` once per transfer, started by bench_spawn_rusage (beside
// this program) so that curl is not charged with our own memory. -q skips any .curlrc and
// --noproxy keeps it on loopback whatever the environment says.
Cost MeasureCurlCommand(const std::string& url, int transfers, const std::string& self) {
  const std::string spawner = self.substr(0, self.rfind('/') + 1) + "bench_spawn_rusage";
  const std::string command = "'" + spawner + "' " + std::to_string(transfers) +
                              " curl -q -s --noproxy '*' -o /dev/null '" + url + "'";
  FILE* output = popen(command.c_str(), "r");
  if (!output) return {};
  Cost cost{transfers, 0, 0, false};
  cost.available = std::fscanf(output, "%lf %ld", &cost.cpu_us_per_transfer, &cost.peak_kib) == 2;
  if (pclose(output) != 0) cost.available = false;
  return cost;
}

}  // namespace

int main(int argc, char** argv) {
  const int transfers = ArgOr(argc, argv, 1, 1000);
  const int curl_runs = ArgOr(argc, argv, 2, 200);
  const int long_run = ArgOr(argc, argv, 3, 10000);

  bench::PageServer server;
  const std::string url = server.Url();

  const Cost ours = MeasureClient(url, transfers);
  const Cost curl = MeasureCurlCommand(url, curl_runs, argv[0]);

  std::printf("%-28s %14s %14s\n", "", "our client", "curl command");
  std::printf("%-28s %14d %14d\n", "transfers", ours.transfers, curl.transfers);
  if (curl.available) {
    std::printf("%-28s %14.1f %14.1f\n", "cpu per transfer (us)", ours.cpu_us_per_transfer,
                curl.cpu_us_per_transfer);
    std::printf("%-28s %14ld %14ld\n", "peak memory, maxrss (KiB)", ours.peak_kib, curl.peak_kib);
  } else {
    std::printf("%-28s %14.1f %14s\n", "cpu per transfer (us)", ours.cpu_us_per_transfer, "n/a");
    std::printf("%-28s %14ld %14s\n", "peak memory, maxrss (KiB)", ours.peak_kib, "n/a");
    std::printf("(the curl command was not found or failed)\n");
  }

  // The long run: one client, many transfers; memory and descriptors should not grow.
  PollPump pump;
  net::CurlHttpClient client(pump);
  for (int i = 0; i < 100; ++i) client.Get(url);  // let the allocator settle first
  const long rss_before = ResidentKib();
  const int fds_before = OpenFds();
  for (int i = 0; i < long_run; ++i) client.Get(url);
  const long rss_after = ResidentKib();
  const int fds_after = OpenFds();

  std::printf("\n%-28s %14s %14s\n", "", "before", "after");
  std::printf("%-28s %14s %14d\n", "transfers", "100", 100 + long_run);
  std::printf("%-28s %14ld %14ld\n", "resident memory (KiB)", rss_before, rss_after);
  std::printf("%-28s %14d %14d\n", "open descriptors", fds_before, fds_after);
  return 0;
}
