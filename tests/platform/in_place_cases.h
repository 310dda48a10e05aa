#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "platform/profile/profile_lines.h"

// Saves that must go into the settings file itself (no temporary may replace it). The
// edits move the rest of the file both ways, across more than one copy buffer.
namespace in_place {

struct Case {
  const char* name;
  const char* key;
  const char* value;
  std::string before;
  std::string after;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline const std::string kSettings = "[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=0\r\n";
inline const std::string kTail = "[Other]\r\n" + std::string(200000, 't') + "\r\nEnd=1\r\n";

inline const Case kCases[] = {
    {"same_length", "Min", "1", kSettings + kTail,
     "[Settings]\r\nAdvMode=1\r\nMin=1\r\nConCheck=0\r\n" + kTail},
    {"longer_value_moves_the_rest_back", "AdvMode", "12345", kSettings + kTail,
     "[Settings]\r\nAdvMode=12345\r\nMin=0\r\nConCheck=0\r\n" + kTail},
    {"shorter_value_moves_the_rest_forward", "AdvMode", "", kSettings + kTail,
     "[Settings]\r\nAdvMode=\r\nMin=0\r\nConCheck=0\r\n" + kTail},
    {"added_key", "New", "x", kSettings + kTail,
     "[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=0\r\nNew=x\r\n" + kTail},
    {"added_section", "Min", "1", kTail, kTail + "[Settings]\r\nMin=1\r\n"},
};

// Cases with a line longer than the reader holds, in the section: made when a test runs,
// since kCases is made for every test.
inline std::vector<Case> LongLineCases() {
  const std::string long_line =
      "; " + std::string(platform::kMaxProfileLine + (1 << 20), 'n') + "\r\n";
  return {
      {"line_over_the_limit_moves_back", "AdvMode", "12345",
       "[Settings]\r\nAdvMode=1\r\n" + long_line + "Min=0\r\n",
       "[Settings]\r\nAdvMode=12345\r\n" + long_line + "Min=0\r\n"},
      {"key_added_after_a_line_over_the_limit", "ConCheck", "1",
       "[Settings]\r\nAdvMode=1\r\n" + long_line + "Min=0\r\n" + kTail,
       "[Settings]\r\nAdvMode=1\r\n" + long_line + "Min=0\r\nConCheck=1\r\n" + kTail},
  };
}

}  // namespace in_place
