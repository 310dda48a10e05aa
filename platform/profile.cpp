#include "platform/profile.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

// The file is 8-bit text. A section starts at a line "[name]" (blanks around the
// brackets and inside them are allowed); a key is a line "name=value". Lines starting
// with ';' or '#' are comments; other lines without '=' are ignored. Lines may end in
// CR LF, LF or CR; the lines we write end in CR LF.
//
// Duplicates: only the first section of a name counts, and in it only the first key of
// a name. Later ones are neither read nor changed, so a write is always seen by the next
// read.
namespace platform {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

struct Line {
  std::size_t begin = 0;
  std::size_t text_end = 0;  // where the line end starts
  std::size_t end = 0;       // past the line end
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  // A byte-order mark is no part of the first line's text.
  std::size_t pos = content.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (pos < content.size()) {
    Line line{pos, pos, pos};
    const std::size_t stop = content.find_first_of("\r\n", pos);
    line.text_end = stop == std::string_view::npos ? content.size() : stop;
    line.end = line.text_end;
    if (line.end < content.size()) {
      line.end += content.compare(line.end, 2, kLineEnd) == 0 ? 2 : 1;
    }
    lines.push_back(line);
    pos = line.end;
  }
  return lines;
}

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

// Where a section and a key stand in the file.
struct Lookup {
  bool section_found = false;
  // Last key line of the section, or its header line: a missing key goes after it.
  std::size_t last_line_of_section = 0;
  std::optional<std::size_t> key_line;
  KeyLine key;
};

Lookup Find(std::string_view content, const std::vector<Line>& lines,
            std::string_view section, std::string_view key) {
  Lookup found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text =
        content.substr(lines[i].begin, lines[i].text_end - lines[i].begin);
    if (const auto name = SectionName(text)) {
      if (found.section_found) break;  // the first section of the name has ended
      if (SameName(*name, section)) {
        found.section_found = true;
        found.last_line_of_section = i;
      }
      continue;
    }
    if (!found.section_found) continue;
    if (const auto parsed = ParseKeyLine(text)) {
      found.last_line_of_section = i;
      if (SameName(parsed->name, key)) {
        found.key_line = i;
        found.key = *parsed;
        break;
      }
    }
  }
  return found;
}

// A line break inside a name or value would split it into lines of its own.
std::string_view FirstLineOf(std::string_view s) {
  return s.substr(0, s.find_first_of("\r\n"));
}

std::string WithKey(const std::string& content, std::string_view section, std::string_view key,
                    std::string_view value) {
  const std::vector<Line> lines = SplitLines(content);
  const Lookup found = Find(content, lines, section, key);
  std::string out;
  out.reserve(content.size() + section.size() + key.size() + value.size() + 8);

  if (found.key_line) {
    // Replace the line in place as "key=value", keeping the key's spelling as it stands
    // in the file and the line's own line end.
    const Line& line = lines[*found.key_line];
    out.append(content, 0, line.begin);
    out.append(found.key.name).append("=").append(value);
    out.append(content, line.text_end);
    return out;
  }

  if (found.section_found) {
    // Add the key after the section's last key line: blank lines and comments that close
    // the section stay after it.
    const Line& line = lines[found.last_line_of_section];
    out.append(content, 0, line.end);
    if (line.end == line.text_end) out.append(kLineEnd);  // it was the file's last line
    out.append(key).append("=").append(value).append(kLineEnd);
    out.append(content, line.end);
    return out;
  }

  // Add the section at the end of the file.
  out = content;
  const std::size_t text_start = out.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  if (out.size() > text_start && out.back() != '\n' && out.back() != '\r') out.append(kLineEnd);
  out.append("[").append(section).append("]").append(kLineEnd);
  out.append(key).append("=").append(value).append(kLineEnd);
  return out;
}

}  // namespace

ProfileWriteError::ProfileWriteError(const std::string& path)
    : std::runtime_error("nach " + path + " kann nicht geschrieben werden") {}

std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def) {
  const std::optional<std::string> content = ReadWholeFile(path);
  if (!content) return def;
  const Lookup found = Find(*content, SplitLines(*content), section, key);
  if (!found.key_line) return def;
  return std::string(found.key.value);
}

void WriteProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value) {
  const std::string_view section_name = FirstLineOf(section);
  const std::string_view key_name = FirstLineOf(key);
  const std::string_view new_value = FirstLineOf(value);
  const bool written = ReplaceFileAtomically(path, [&](const std::string& content) {
    return WithKey(content, section_name, key_name, new_value);
  });
  if (!written) throw ProfileWriteError(path);
}

}  // namespace platform
