// Saves the three settings over and over, flipping all of them between "0" and "1". With
// no count it goes on until it is killed: the kill test stops it at random points and
// checks what is left. Each start flips what it finds, so even a short-lived run changes
// the file. With a count it makes that many rounds of three saves and ends: 0 when every
// save went through, 1 at the first that failed (its message on stderr), as two programs
// saving at the same moment do.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/profile/profile.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: profile_save_loop <path> [rounds]\n", stderr);
    return 64;
  }
  const std::string path = argv[1];
  const long rounds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
  for (long round = 0; rounds < 0 || round < rounds; ++round) {
    const bool on = platform::ReadProfileString(path, "Settings", "ConCheck", "0") == "1";
    for (const char* key : {"AdvMode", "Min", "ConCheck"}) {
      try {
        platform::WriteProfileString(path, "Settings", key, on ? "0" : "1");
      } catch (const platform::ProfileWriteError& error) {
        std::fprintf(stderr, "round %ld, %s: %s\n", round, key, error.what());
        return 1;
      }
    }
  }
  return 0;
}
