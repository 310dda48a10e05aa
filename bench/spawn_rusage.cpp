// Runs a command N times and prints the processor time per run (µs) and the largest peak
// memory of a run (KiB). A run must end with 0, or by SIGTERM (how the start-up benchmark
// ends a window that has no way out of its own).
//
// A started program is charged with the peak memory of whoever started it, so the
// benchmark cannot start curl itself without curl inheriting the benchmark's own peak.
// Started from this small program instead, curl's peak is its own.
//
//   bench_spawn_rusage N COMMAND [ARGS...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int runs = std::atoi(argv[1]);
  for (int i = 0; i < runs; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 1;
    const bool exited_well = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const bool terminated = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    if (!exited_well && !terminated) return 1;
  }
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const double cpu_us = (children.ru_utime.tv_sec + children.ru_stime.tv_sec) * 1e6 +
                        children.ru_utime.tv_usec + children.ru_stime.tv_usec;
  std::printf("%.1f %ld\n", cpu_us / runs, children.ru_maxrss);
  return 0;
}
