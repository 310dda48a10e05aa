// What a run costs while it waits, what one transfer costs, and how exactly the run keeps
// its interval: the real program (Qt backend, offscreen; curl client) fetching from a
// loopback page server, or from the address given (run it in a private network where that
// address leads to a local server).
//
//   bench_run [seconds [url [interval-ms]]]   (default 65 s: three transfers 30 s apart)
//
// With interval-ms, the run's interval is changed to that once it has begun (the program
// offers nothing under 30 s): many transfers in a short time, given as a summary; caches
// stay warm between them, unlike at 30 s.
//
// Each run keeps its settings file in a folder of its own, so runs side by side do not
// meet; a message box, which nobody would answer, ends the benchmark with an error.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/unit1.h"
#include "bench/page_server.h"
#include "net/curl_http_client.h"
#include "platform/tick_count.h"
#include "ui/qt/qt_backend.h"

namespace {

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double CpuMs(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// How often the calling thread has gone to sleep so far (and so been woken again): its
// voluntary context switches. Only the main thread's are counted; the name lookup's
// thread wakes only when the main thread asks it to, during a transfer.
long Sleeps() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// The program's client, sent to the benchmark's address, timing each transfer. Processor
// time is the whole process's, every thread counted (curl's lookup runs on one of its own).
class LoopbackClient : public net::HttpClient {
 public:
  LoopbackClient(net::EventPump& pump, std::string url) : inner_(pump), url_(std::move(url)) {}
  void Get(const std::string&) override {
    starts_ms.push_back(NowMs());
    sleeps_at_start.push_back(Sleeps());
    const double cpu_before = CpuMs(RUSAGE_SELF);
    cpu_at_start_ms.push_back(cpu_before);
    try {
      inner_.Get(url_);
    } catch (...) {
      ++failures;
      Ended(cpu_before);
      throw;
    }
    Ended(cpu_before);
  }
  void Disconnect() override { inner_.Disconnect(); }
  bool Connected() override { return inner_.Connected(); }
  void SetStallTimeout(std::int32_t ms) override { inner_.SetStallTimeout(ms); }

  std::vector<double> starts_ms, ends_ms, cpu_ms;
  // The whole process's processor time when each transfer began and ended.
  std::vector<double> cpu_at_start_ms, cpu_at_end_ms;
  // Sleeps() when each transfer began and ended.
  std::vector<long> sleeps_at_start, sleeps_at_end;
  double cpu_after_first_ms = 0;
  int failures = 0;

 private:
  void Ended(double cpu_before) {
    ends_ms.push_back(NowMs());
    const double cpu_now = CpuMs(RUSAGE_SELF);
    cpu_ms.push_back(cpu_now - cpu_before);
    cpu_at_end_ms.push_back(cpu_now);
    sleeps_at_end.push_back(Sleeps());
    if (ends_ms.size() == 1) cpu_after_first_ms = cpu_now;
  }

  net::CurlHttpClient inner_;
  std::string url_;
};

// The classic way to wait: poll the tick count and pump, without pause.
double SpinningWaitCpuMsPerMinute(ui::Application& app) {
  const double cpu_before = CpuMs(RUSAGE_SELF);
  const std::uint32_t start = platform::TickCount();
  while (platform::TickCount() - start < 2000) app.ProcessMessages();
  return (CpuMs(RUSAGE_SELF) - cpu_before) * 30.0;
}

std::filesystem::path settings_dir;

// Many transfers at a short interval: the spread of their processor time and of the gaps.
// The first transfer (a cold start) and the one the interval change cut short are left out.
void PrintSummary(const LoopbackClient& client, const std::string& url, std::int32_t interval_ms) {
  const auto print = [](const char* what, std::vector<double> values, const char* unit) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (const double v : values) sum += v;
    std::printf("  %-22s median %8.3f  mean %8.3f  min %8.3f  max %8.3f %s\n", what,
                values[values.size() / 2], sum / static_cast<double>(values.size()), values.front(),
                values.back(), unit);
  };
  std::vector<double> cpu(client.cpu_ms.begin() + std::min<std::size_t>(2, client.cpu_ms.size()),
                          client.cpu_ms.end());
  std::vector<double> gap_error;
  for (std::size_t i = 2; i < client.starts_ms.size(); ++i) {
    gap_error.push_back(client.starts_ms[i] - client.ends_ms[i - 1] - interval_ms);
  }
  std::vector<double> between;
  for (std::size_t i = 2; i < client.cpu_at_start_ms.size(); ++i) {
    between.push_back(client.cpu_at_start_ms[i] - client.cpu_at_end_ms[i - 1]);
  }
  std::printf("%zu transfers from %s, %d ms apart (all threads)\n", cpu.size(), url.c_str(),
              interval_ms);
  print("processor time", cpu, "ms");
  print("processor time between", between, "ms");
  print("gap error", gap_error, "ms");
}

// A message box would wait for ever for an answer: end the benchmark instead. Offscreen
// there is no notification area; the icon is not what is measured, so the run goes ahead
// without one.
class NoBoxBackend : public ui::qt::QtBackend {
 public:
  using QtBackend::QtBackend;
  bool NotificationAreaPresent() override { return true; }
  ui::DialogResult MessageBox(const ui::MessageBoxRequest& request) override {
    std::fprintf(stderr, "bench_run: a message box appeared: \"%s\"\n", request.text.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(settings_dir, ignored);
    std::exit(1);  // the page server ends with this process
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 65;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  bench::PageServer server;
  const std::string url = argc > 2 ? argv[2] : server.Url();
  const std::int32_t interval_ms = argc > 3 ? std::atoi(argv[3]) : 30000;
  std::string dir_template =
      (std::filesystem::temp_directory_path() / "vesmo-bench-XXXXXX").string();
  if (!mkdtemp(dir_template.data())) {
    std::perror("bench_run: no temporary folder");
    return 1;
  }
  settings_dir = dir_template;
  const auto& dir = settings_dir;

  int qt_argc = 1;
  NoBoxBackend backend(qt_argc, argv);
  ui::Application app(backend);
  LoopbackClient* client = nullptr;
  Services services;
  services.make_http_client = [&](net::EventPump& pump) {
    auto made = std::make_unique<LoopbackClient>(pump, url);
    client = made.get();
    return made;
  };
  services.settings_directory = [&] { return dir.string() + "/"; };
  services.prepare_settings_directory = [](const std::string&) { return true; };
  services.open_address = [](const std::string&) {};

  double cpu_at_stop = 0, wall_at_stop = 0;
  QTimer::singleShot(100, [&] {
    Form1->RadioButton4->UserClick();  // a transfer every 30 s
    Form1->Button1->UserClick();       // the run: returns when stopped
  });
  if (interval_ms != 30000) {
    // Ends the first wait, which reads the interval afresh at every event.
    QTimer::singleShot(150, [&] { TransferInterval = interval_ms; });
  }
  QTimer::singleShot(100 + seconds * 1000, [&] {
    cpu_at_stop = CpuMs(RUSAGE_SELF);
    wall_at_stop = NowMs();
    Form1->Button2->UserClick();
    Form1->Close();
  });
  VesmoMain(app, services);

  if (!client || client->ends_ms.empty() || client->failures > 0) {
    std::fprintf(stderr, "bench_run: no transfer was made, or one failed\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  if (interval_ms != 30000) {
    PrintSummary(*client, url, interval_ms);
    std::filesystem::remove_all(dir);
    return 0;
  }
  const double run_minutes = (wall_at_stop - client->ends_ms.front()) / 60000.0;
  std::printf("processor time per minute of a run (30 s interval, waiting almost throughout)\n");
  // The run after the first transfer: the later transfers, and the stretches from the end of
  // one to the start of the next (or to Stop), with the main thread's wake-ups in them.
  double transfers_ms = 0, between_ms = cpu_at_stop - client->cpu_at_end_ms.back();
  long wake_ups = 0;
  for (std::size_t i = 1; i < client->cpu_ms.size(); ++i) {
    transfers_ms += client->cpu_ms[i];
    between_ms += client->cpu_at_start_ms[i] - client->cpu_at_end_ms[i - 1];
    wake_ups += client->sleeps_at_start[i] - client->sleeps_at_end[i - 1];
  }
  std::printf("  %-34s %10.1f ms\n", "our run (blocking wait)",
              (cpu_at_stop - client->cpu_after_first_ms) / run_minutes);
  std::printf("  %-34s %10.1f ms\n", "  in its transfers", transfers_ms / run_minutes);
  std::printf("  %-34s %10.1f ms   %.1f wake-ups\n", "  between them", between_ms / run_minutes,
              static_cast<double>(wake_ups) / run_minutes);
  std::printf("  %-34s %10.1f ms\n", "a polling wait (tick count + pump)",
              SpinningWaitCpuMsPerMinute(app));
  std::printf("\nprocessor time of each transfer from %s (all threads)\n", url.c_str());
  for (std::size_t i = 0; i < client->cpu_ms.size(); ++i) {
    std::printf("  transfer %zu: %10.2f ms\n", i + 1, client->cpu_ms[i]);
  }
  std::printf(
      "\nfrom the end of one transfer to the start of the next: processor time, wake-ups\n");
  for (std::size_t i = 1; i < client->cpu_at_start_ms.size(); ++i) {
    std::printf("  before transfer %zu: %7.2f ms   %ld wake-ups\n", i + 1,
                client->cpu_at_start_ms[i] - client->cpu_at_end_ms[i - 1],
                client->sleeps_at_start[i] - client->sleeps_at_end[i - 1]);
  }
  std::printf("  after the last one, to Stop: %7.2f ms\n",
              cpu_at_stop - client->cpu_at_end_ms.back());
  std::printf("\ngap from the end of one transfer to the start of the next (goal: 30000 ms)\n");
  for (std::size_t i = 1; i < client->starts_ms.size(); ++i) {
    const double gap = client->starts_ms[i] - client->ends_ms[i - 1];
    std::printf("  transfer %zu: %10.2f ms   error %+6.2f ms\n", i + 1, gap, gap - 30000.0);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
