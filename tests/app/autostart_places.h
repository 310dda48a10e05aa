#pragma once

#include <ostream>

// "Add to Autostart" over the two places an entry could go, the machine-wide one and the
// user's own, each writable, refusing or missing. The entry goes to the machine-wide place
// alone: where that refuses or is missing, the error box shows and nothing is written, the
// user's place left as it was (and not made when missing).
namespace autostart_places {

enum class State { kWritable, kRefused, kMissing };

struct Case {
  const char* name;
  State machine;
  State user;
  bool written;  // whether the machine-wide entry is written and confirmed
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline const Case kCases[] = {
    {"machine_writable_user_writable", State::kWritable, State::kWritable, true},
    {"machine_writable_user_refused", State::kWritable, State::kRefused, true},
    {"machine_writable_user_missing", State::kWritable, State::kMissing, true},
    {"machine_refused_user_writable", State::kRefused, State::kWritable, false},
    {"machine_refused_user_refused", State::kRefused, State::kRefused, false},
    {"machine_refused_user_missing", State::kRefused, State::kMissing, false},
    {"machine_missing_user_writable", State::kMissing, State::kWritable, false},
    {"machine_missing_user_refused", State::kMissing, State::kRefused, false},
    {"machine_missing_user_missing", State::kMissing, State::kMissing, false},
};

}  // namespace autostart_places
