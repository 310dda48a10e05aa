#include "platform/profile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_rewrite.h"
#include "platform/text_encoding.h"

// The file is 8-bit text, or UTF-16 in little-endian order when it starts with that
// byte-order mark (a file saved as "Unicode"): such a file is read and written as UTF-16,
// its text being UTF-8 in the program. A section starts at a line "[name]" (blanks around
// the brackets and inside them are allowed); a key is a line "name=value". A value in
// matching single or double quotes stands for what is between them. Lines starting
// with ';' or '#' are comments; other lines without '=' are ignored. Lines may end in
// CR LF, LF or CR; the lines we write end in CR LF.
//
// Duplicates: only the first section of a name counts, and in it only the first key of
// a name. Later ones are neither read nor changed, so a write is always seen by the next
// read.
namespace platform {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";
constexpr std::string_view kLineEnd = "\r\n";

// One line of the file: where it starts, where its line end starts and where the next line
// starts, and its text (without the line end), valid until the next line is read.
struct Line {
  std::uint64_t begin = 0;
  std::uint64_t text_end = 0;
  std::uint64_t end = 0;
  std::string_view text;
};

// The lines of a file, read through a buffer that holds at most one line and one chunk.
// Positions are byte offsets in the file; the text of a UTF-16 file's line comes as UTF-8.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line; false at the end of the file, and when the file cannot be read on or
  // the next line is longer than kMaxProfileLine (Failed() then).
  bool Next(Line& line) {
    if (!started_) {
      started_ = true;
      ReadByteOrderMark();
    }
    for (;;) {
      const std::size_t stop = FindLineBreak(scanned_);
      if (stop != std::string::npos &&
          (UnitAt(stop) == '\n' || stop + 2 * unit_ <= buffer_.size() || eof_)) {
        const std::size_t after = stop + unit_;
        const bool cr_lf =
            UnitAt(stop) == '\r' && after + unit_ <= buffer_.size() && UnitAt(after) == '\n';
        Take(line, stop, cr_lf ? after + unit_ : after);
        return true;
      }
      if (stop != std::string::npos) {
        scanned_ = stop;  // a CR at the end of what we hold: an LF may follow
      } else {
        // Up to the last whole unit: an odd last byte of a UTF-16 file belongs to no line.
        scanned_ = pos_ + (buffer_.size() - pos_) / unit_ * unit_;
        if (eof_) {
          if (pos_ == scanned_) return false;
          Take(line, scanned_, scanned_);
          return true;
        }
      }
      if (buffer_.size() - pos_ > kMaxProfileLine) {
        failed_ = true;
        return false;
      }
      if (!Fill()) {
        if (failed_) return false;
      }
    }
  }

  bool Failed() const { return failed_; }
  // Once Next() has returned false without failing: where the file's text ends (before an
  // odd last byte of a UTF-16 file), and whether its last line lacks a line end.
  std::uint64_t TextEnd() const { return offset_ + scanned_; }
  bool LastLineUnended() const { return last_line_unended_; }
  // Text as the file stores it.
  std::string Encode(std::string_view text) const {
    return unit_ == 2 ? Utf16LeFromUtf8(text) : std::string(text);
  }

 private:
  // A byte-order mark is no part of the first line's text; a UTF-16 one says how the
  // rest is stored.
  void ReadByteOrderMark() {
    while (buffer_.size() < kUtf8Mark.size() && Fill()) {
    }
    if (std::string_view(buffer_).starts_with(kUtf8Mark)) {
      pos_ = scanned_ = kUtf8Mark.size();
    } else if (std::string_view(buffer_).starts_with(kUtf16Mark)) {
      pos_ = scanned_ = kUtf16Mark.size();
      unit_ = 2;
    }
  }

  // The code unit at i, which must be whole in the buffer.
  char32_t UnitAt(std::size_t i) const {
    const auto byte = [this](std::size_t k) { return static_cast<unsigned char>(buffer_[k]); };
    return unit_ == 1 ? byte(i) : byte(i) | (byte(i + 1) << 8);
  }

  // The first CR or LF unit at or after from, which is a unit's start.
  std::size_t FindLineBreak(std::size_t from) const {
    if (unit_ == 1) return buffer_.find_first_of("\r\n", from);
    for (std::size_t i = from; i + 2 <= buffer_.size(); i += 2) {
      if (UnitAt(i) == '\r' || UnitAt(i) == '\n') return i;
    }
    return std::string::npos;
  }

  void Take(Line& line, std::size_t text_end, std::size_t end) {
    line.begin = offset_ + pos_;
    line.text_end = offset_ + text_end;
    line.end = offset_ + end;
    const std::string_view raw = std::string_view(buffer_).substr(pos_, text_end - pos_);
    if (unit_ == 2) {
      decoded_ = Utf8FromUtf16Le(raw);
      line.text = decoded_;
    } else {
      line.text = raw;
    }
    last_line_unended_ = end == text_end;
    pos_ = scanned_ = end;
  }

  // Drops the lines already taken and reads one more chunk; false at the end of the file
  // or on an error.
  bool Fill() {
    buffer_.erase(0, pos_);
    offset_ += pos_;
    scanned_ -= pos_;
    pos_ = 0;
    const std::size_t held = buffer_.size();
    buffer_.resize(held + kChunk);
    ssize_t n;
    do {
      n = fd_ >= 0 ? read(fd_, buffer_.data() + held, kChunk) : 0;
    } while (n < 0 && errno == EINTR);
    buffer_.resize(held + (n > 0 ? n : 0));
    if (n < 0) failed_ = true;
    if (n <= 0) eof_ = true;
    return n > 0;
  }

  static constexpr std::size_t kChunk = 64 * 1024;
  int fd_;
  std::string buffer_;
  std::string decoded_;       // the text of the last UTF-16 line
  std::size_t unit_ = 1;      // bytes per code unit: 2 in a UTF-16 file
  std::size_t pos_ = 0;       // start of the next line in buffer_
  std::size_t scanned_ = 0;   // no line end in buffer_ from pos_ up to here
  std::uint64_t offset_ = 0;  // file offset of buffer_[0]
  bool last_line_unended_ = false;
  bool started_ = false;
  bool eof_ = false;
  bool failed_ = false;
};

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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::optional<std::string_view> SectionName(std::string_view text) {
  text = Trim(text);
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  return Trim(text.substr(1, text.size() - 2));
}

struct KeyLine {
  std::string_view name;
  std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text.front() == ';' || text.front() == '#') return std::nullopt;
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return KeyLine{Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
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
  const std::string key_line = std::string(key) + "=" + std::string(value);
  const std::string new_section = "[" + std::string(section) + "]" + std::string(kLineEnd);
  if (fd < 0) return Splice{0, 0, new_section + key_line + std::string(kLineEnd)};

  LineReader reader(fd);
  Line line;
  bool in_section = false;
  Line last_of_section;  // positions only
  while (reader.Next(line)) {
    if (const auto name = SectionName(line.text)) {
      if (in_section) break;  // the first section of the name has ended
      if (SameName(*name, section)) {
        in_section = true;
        last_of_section = line;
      }
      continue;
    }
    if (!in_section) continue;
    if (const auto parsed = ParseKeyLine(line.text)) {
      last_of_section = line;
      if (SameName(parsed->name, key)) {
        // Replace the line's text as "key=value", keeping the key's spelling as it
        // stands in the file and the line's own line end.
        return Splice{line.begin, line.text_end,
                      reader.Encode(std::string(parsed->name) + "=" + std::string(value))};
      }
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
  std::vector<std::optional<std::string>> found(keys.size());
  const int fd = OpenRegularFileForReading(path);
  const ClosedAtEnd closed(fd);
  LineReader reader(fd);
  Line line;
  bool in_section = false;
  std::size_t missing = keys.size();
  while (missing > 0 && fd >= 0 && reader.Next(line)) {
    if (const auto name = SectionName(line.text)) {
      if (in_section) break;  // the first section of the name has ended
      in_section = SameName(*name, section);
      continue;
    }
    if (!in_section) continue;
    if (const auto parsed = ParseKeyLine(line.text)) {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!found[i] && SameName(parsed->name, keys[i])) {
          found[i] = std::string(WithoutQuotes(parsed->value));
          --missing;
        }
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
