#pragma once

#include <ostream>

// "Add to Autostart" over the two places an entry can go, the machine-wide one and the
// user's own, each writable, refusing or missing: where the entry is written, and so
// which box shows (the confirmation, or the error where it is written nowhere).
namespace autostart_places {

enum class State { kWritable, kRefused, kMissing };
enum class Written { kMachine, kUser, kNowhere };

struct Case {
  const char* name;
  State machine;
  State user;
  Written written;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline const Case kCases[] = {
    {"machine_writable_user_writable", State::kWritable, State::kWritable, Written::kMachine},
    {"machine_writable_user_refused", State::kWritable, State::kRefused, Written::kMachine},
    {"machine_writable_user_missing", State::kWritable, State::kMissing, Written::kMachine},
    {"machine_refused_user_writable", State::kRefused, State::kWritable, Written::kUser},
    {"machine_refused_user_refused", State::kRefused, State::kRefused, Written::kNowhere},
    // The user's own place is made when missing.
    {"machine_refused_user_missing", State::kRefused, State::kMissing, Written::kUser},
    {"machine_missing_user_writable", State::kMissing, State::kWritable, Written::kUser},
    {"machine_missing_user_refused", State::kMissing, State::kRefused, Written::kNowhere},
    {"machine_missing_user_missing", State::kMissing, State::kMissing, Written::kUser},
};

}  // namespace autostart_places
