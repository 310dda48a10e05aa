// What one connection-state query costs: time per query and heap allocations, on this
// machine's own tables and on a tree with a long routing table.
//
//   bench_connection_state [queries]   (default 20000)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "platform/connection_state_linux.h"

namespace {

// Counts calls of the replaced operator new below; memory that C code takes straight from malloc
// is not included.
std::uint64_t allocations = 0;

// Adds user and system time, so the kernel's work in serving the file reads is counted too. For
// example, 1 s and 500000 us give 1500000.
double CpuUs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + t.tv_usec; };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

// Averages over the queries, so their number must be above zero; main checks that. The first query
// stays outside the measurement and supplies the printed result.
void Measure(const char* what, const platform::SystemRoots& roots, int queries) {
  std::uint32_t flags = 0;
  const bool connected = platform::GetConnectedState(flags, roots);  // warm the caches
  const std::uint64_t allocations_before = allocations;
  const double cpu_before = CpuUs();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < queries; ++i) platform::GetConnectedState(flags, roots);
  const std::chrono::duration<double, std::micro> wall = std::chrono::steady_clock::now() - start;
  const double cpu_us = (CpuUs() - cpu_before) / queries;
  std::printf(
      "%-34s %s flags 0x%02x: %6.1f us wall, %6.1f us processor per query, "
      "%.1f allocations per query\n",
      what, connected ? "true " : "false", flags, wall.count() / queries, cpu_us,
      static_cast<double>(allocations - allocations_before) / queries);
  // A day of 86400 s holds 21600 such queries, so 50 us each would come to 1.08 s.
  std::printf("%-34s one query every 4 s all day: %.2f s of processor time\n", "",
              cpu_us * 86400 / 4 / 1e6);
}

// A router-sized table: 1000 routes, the default one last, through an Ethernet link.
std::filesystem::path MakeLongTable() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bench-routes-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, which is why the pattern is a modifiable
  // string.
  const std::filesystem::path root = mkdtemp(pattern.data());
  std::filesystem::create_directories(root / "proc/net");
  std::filesystem::create_directories(root / "sys/class/net/eth0");
  // The temporary stream closes at the end of the statement, so the file is complete at once.
  std::ofstream(root / "sys/class/net/eth0/type") << "1\n";
  std::ofstream(root / "sys/class/net/eth0/flags") << "0x1003\n";
  std::ofstream(root / "sys/class/net/eth0/uevent") << "INTERFACE=eth0\nIFINDEX=2\n";
  std::ofstream routes(root / "proc/net/route");
  routes << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  char line[160];
  for (int i = 1; i <= 1000; ++i) {
    // The shift keeps every destination distinct and non-zero: 1 gives 00000100 and 1000 gives
    // 0003E800. Only the line added after the loop has destination 00000000.
    std::snprintf(line, sizeof line, "eth0\t%08X\t0101A8C0\t0003\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
                  i << 8);
    routes << line;
  }
  routes << "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
  return root;
}

}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  // malloc may return null for a size of 0, which operator new must not do, so at least one byte
  // is requested.
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
// The compiler may call this sized form instead; the block came from malloc either way and has to
// go back through free.
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

int main(int argc, char** argv) {
  const int queries = argc > 1 ? std::atoi(argv[1]) : 20000;
  // atoi yields 0 for text that is not a number, so "abc" ends here as well.
  if (queries <= 0) {
    std::fprintf(stderr, "usage: bench_connection_state [queries]\n");
    return 2;
  }
  Measure("this machine's tables", {}, queries);
  const std::filesystem::path tree = MakeLongTable();
  // Named strings, because the roots passed to Measure hold bare pointers into them that must stay
  // valid throughout the call.
  const std::string procfs = (tree / "proc").string();
  const std::string sysfs = (tree / "sys").string();
  Measure("1000 routes, the default one last", {procfs.c_str(), sysfs.c_str()}, queries);
  std::filesystem::remove_all(tree);
  return 0;
}
