#include "platform/profile/profile.h"

#include <unistd.h>

#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/profile/file_rewrite.h"
#include "platform/profile/profile_lines.h"

// The file is 8-bit text, or UTF-16 when it starts with a UTF-16 byte-order mark, in
// either byte order (a file saved as "Unicode" or "Unicode big endian"): such a file is read
// and written as UTF-16 in its own order, its text being UTF-8 in the program. A UTF-8
// byte-order mark is passed over. Lines may end in CR LF, LF or CR; the lines we write end
// in CR LF. The rest is as Windows reads such a file:
//
// - Blanks are spaces, tabs, vertical tabs, form feeds and the DOS end-of-file byte
//   (Ctrl+Z), wherever they start or end a line, a name or a value.
// - A section starts at a line whose first character is "[" and that holds a "]": the name
//   is what lies between the "[" and the line's last "]", so that "[Settings] ; note" is
//   the section Settings.
// - Lines starting with ';' or '#' are comments (to Windows, keys of names nobody asks
//   for). Blank lines and comments are no part of a section's keys, so that a new key goes
//   before those that close a section.
// - Any other line is a key: "name=value", or a name alone, which is a key without a value
//   (it reads as missing and is written over). A value in matching single or double quotes
//   stands for what is between them.
// - A NUL byte ends a name or a value, as it ends the strings of the profile functions.
//
// Duplicates: only the first section of a name counts, and in it only the first key of
// a name. Later ones are neither read nor changed, so a write is always seen by the next
// read.
//
// A line longer than kMaxProfileLine is taken by its first kMaxProfileLine bytes (a header
// by its last "]" all the same), a value on it reads as the default, and a write copies it
// through, or replaces it whole when it is the key's line.
namespace platform {
namespace {

using profile::Line;
using profile::LineReader;

constexpr std::string_view kLineEnd = "\r\n";

// Closes the descriptor it was given when it goes.
class ClosedAtEnd {
 public:
  explicit ClosedAtEnd(int fd) : fd_(fd) {}
  ClosedAtEnd(const ClosedAtEnd&) = delete;
  ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;
  ~ClosedAtEnd() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == '\x1A';
}

std::string_view TrimStart(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) { return TrimEnd(TrimStart(s)); }

std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// What a line of the file is.
struct ParsedLine {
  enum class Kind { kOther, kSection, kKey };
  Kind kind = Kind::kOther;  // kOther: a blank line or a comment
  // The section's or the key's name as the file spells it, blanks around it left out;
  // nothing when it runs on into the part of a cut line that is not held.
  std::optional<std::string_view> name;
  // A key's value as the file stores it, blanks around it left out; nothing for a key
  // without "=", and for a cut line.
  std::optional<std::string_view> value;

  bool Names(std::string_view wanted) const { return name && SameName(UpToNul(*name), wanted); }
};

ParsedLine Parse(const Line& line) {
  using Kind = ParsedLine::Kind;
  // The blanks at the end of a cut line are in the part not held.
  const std::string_view text = line.cut ? TrimStart(line.text) : Trim(line.text);
  if (text.empty()) return {};
  if (text.front() == '[') {
    if (line.bracket_after_cut) return {Kind::kSection, std::nullopt, std::nullopt};
    const std::size_t close = text.rfind(']');
    if (close != std::string_view::npos) {
      return {Kind::kSection, Trim(text.substr(1, close - 1)), std::nullopt};
    }
  }
  if (text.front() == ';' || text.front() == '#') return {};
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    return {Kind::kKey, line.cut ? std::nullopt : std::optional(text), std::nullopt};
  }
  const std::string_view value = TrimStart(text.substr(equals + 1));
  return {Kind::kKey, TrimEnd(text.substr(0, equals)),
          line.cut ? std::nullopt : std::optional(value)};
}

// A value in matching single or double quotes stands for what is between them.
std::string_view WithoutQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// A line break inside a name or value would split it into lines of its own.
std::string_view FirstLineOf(std::string_view s) { return s.substr(0, s.find_first_of("\r\n")); }

// Where the key goes: over its line when the section has it, after the section's last key
// line (blank lines and comments that close the section stay after it) or after its
// header when the section lacks it, and in a new section at the end of the file when the
// file lacks the section. Nothing when the file cannot be read through.
std::optional<Splice> PlanWrite(int fd, std::string_view section, std::string_view key,
                                std::string_view value) {
  using Kind = ParsedLine::Kind;
  const std::string key_line = std::string(key) + "=" + std::string(value);
  std::string new_section = "[";
  new_section.append(section).append("]").append(kLineEnd);
  if (fd < 0) return Splice{0, 0, new_section + key_line + std::string(kLineEnd)};

  LineReader reader(fd);
  Line line;
  bool in_section = false;
  Line last_of_section;  // positions only
  while (reader.Next(line)) {
    const ParsedLine parsed = Parse(line);
    if (parsed.kind == Kind::kSection) {
      if (in_section) break;  // the first section of the name has ended
      if (parsed.Names(section)) {
        in_section = true;
        last_of_section = line;
      }
      continue;
    }
    if (!in_section || parsed.kind != Kind::kKey) continue;
    last_of_section = line;
    if (parsed.Names(key)) {
      // Replace the line's text as "key=value", keeping the key's spelling as it
      // stands in the file and the line's own line end.
      return Splice{line.begin, line.text_end,
                    reader.Encode(std::string(*parsed.name) + "=" + std::string(value))};
    }
  }
  if (reader.Failed()) return std::nullopt;
  if (in_section) {
    const bool last_line_of_file = last_of_section.end == last_of_section.text_end;
    return Splice{last_of_section.end, last_of_section.end,
                  reader.Encode((last_line_of_file ? std::string(kLineEnd) : std::string()) +
                                key_line + std::string(kLineEnd))};
  }
  return Splice{reader.TextEnd(), reader.TextEnd(),
                reader.Encode((reader.LastLineUnended() ? std::string(kLineEnd) : std::string()) +
                              new_section + key_line + std::string(kLineEnd))};
}

std::vector<std::string> ReadValues(const std::string& path, std::string_view section,
                                    const std::vector<std::string>& keys, const std::string& def) {
  using Kind = ParsedLine::Kind;
  std::vector<std::optional<std::string>> found(keys.size());
  const int fd = OpenRegularFileForReading(path);
  const ClosedAtEnd closed(fd);
  LineReader reader(fd);
  Line line;
  bool in_section = false;
  std::size_t missing = keys.size();
  while (missing > 0 && fd >= 0 && reader.Next(line)) {
    const ParsedLine parsed = Parse(line);
    if (parsed.kind == Kind::kSection) {
      if (in_section) break;  // the first section of the name has ended
      in_section = parsed.Names(section);
      continue;
    }
    if (!in_section || parsed.kind != Kind::kKey) continue;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!found[i] && parsed.Names(keys[i])) {
        // The first key of the name counts, also when it has no value we can give.
        found[i] = parsed.value ? std::string(WithoutQuotes(UpToNul(*parsed.value))) : def;
        --missing;
      }
    }
  }
  std::vector<std::string> values;
  values.reserve(keys.size());
  for (auto& value : found) values.push_back(value ? std::move(*value) : def);
  return values;
}

}  // namespace

ProfileWriteError::ProfileWriteError(const std::string& path)
    : std::runtime_error("nach " + path + " kann nicht geschrieben werden") {}

std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def) {
  return ReadProfileStrings(path, section, {key}, def).front();
}

std::vector<std::string> ReadProfileStrings(const std::string& path, const std::string& section,
                                            const std::vector<std::string>& keys,
                                            const std::string& def) {
  try {
    return ReadValues(path, section, keys, def);
  } catch (const std::bad_alloc&) {
    // Reading never fails: without the memory to read, every key has its default.
    return std::vector<std::string>(keys.size(), def);
  }
}

bool ProfileFileExists(const std::string& path) { return RegularFileExists(path); }

void WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
  const std::string_view section_name = FirstLineOf(section);
  const std::string_view key_name = FirstLineOf(key);
  const std::string_view new_value = FirstLineOf(value);
  const bool written =
      RewriteFile(path, [&](int fd) { return PlanWrite(fd, section_name, key_name, new_value); });
  if (!written) throw ProfileWriteError(path);
}

}  // namespace platform
