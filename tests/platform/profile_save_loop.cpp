// Saves the three settings over and over, flipping all of them between "0" and "1", until
// it is killed. The kill test stops it at random points and checks what is left. Each
// start flips what it finds, so even a short-lived run changes the file.
#include <cstdio>
#include <string>

#include "platform/profile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: profile_save_loop <path>\n", stderr);
    return 64;
  }
  const std::string path = argv[1];
  for (;;) {
    const bool on = platform::ReadProfileString(path, "Settings", "ConCheck", "0") == "1";
    for (const char* key : {"AdvMode", "Min", "ConCheck"}) {
      platform::WriteProfileString(path, "Settings", key, on ? "0" : "1");
    }
  }
}
