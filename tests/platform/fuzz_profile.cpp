// libFuzzer target: any bytes as a settings file, 8-bit or UTF-16 in either byte order.
// Reading must never crash, and a write must change nothing but the one key line (plus
// the lines it adds). Build and run with run_fuzz.sh.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/profile.h"

namespace {

struct Target {
  const char* section;
  const char* key;
  const char* value;
};
const Target kTargets[] = {{"Settings", "Min", "1"},
                           {"settings", "ADVMODE", "0"},
                           {"Other", "Key", "some value"},
                           {"Settings", "ConCheck", ""}};

const std::string& WorkFile() {
  static const std::string path = [] {
    const char* base = getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/fuzz-profile-XXXXXX";
    if (!mkdtemp(dir.data())) abort();
    return dir + "/vesmo.ini";
  }();
  return path;
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_profile: %s\n", what);
  abort();
}

// Lines with their own line ends (CR LF, LF or CR).
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t end = s.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      end = s.size();
    } else {
      end += s.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    }
    lines.push_back(s.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::string LineEnd(const std::string& line) {
  if (line.ends_with("\r\n")) return "\r\n";
  if (line.ends_with('\n') || line.ends_with('\r')) return line.substr(line.size() - 1);
  return "";
}

// A name as it is compared: up to a NUL byte, in any letter case.
bool SameNameIgnoringCase(std::string a, const std::string& b) {
  a = a.substr(0, a.find('\0'));
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The name of a key line as it stands in the file, the blanks around it left out (Ctrl+Z
// is one): what comes before "=", or the whole line without one.
std::string KeyOf(const std::string& line) {
  constexpr const char* kBlanks = " \t\v\f\r\n\x1A";
  std::string name = line.substr(0, line.find('='));
  name.erase(0, name.find_first_not_of(kBlanks));
  const std::size_t last = name.find_last_not_of(kBlanks);
  name.erase(last == std::string::npos ? 0 : last + 1);
  return name;
}

// The units of a UTF-16 file (after its byte-order mark) as 8-bit lines: an ASCII unit as
// its byte, any other as 0xFF and four hex digits, so that line ends and every other unit
// keep their place. An odd last byte is no unit: it goes to odd_byte.
std::string UnitsAsText(std::string_view bytes, bool big_endian, std::string& odd_byte) {
  std::string text;
  for (std::size_t i = 0; i + 2 <= bytes.size(); i += 2) {
    const unsigned first = static_cast<unsigned char>(bytes[i]);
    const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
    const unsigned unit = big_endian ? first << 8 | second : first | second << 8;
    if (unit < 0x80) {
      text += static_cast<char>(unit);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\xFF%04X", unit);
      text += hex;
    }
  }
  odd_byte = bytes.size() % 2 ? std::string(bytes.substr(bytes.size() - 1)) : std::string();
  return text;
}

// new_content must be old_content with one key line replaced, or with lines added; a
// UTF-16 file stays UTF-16, and its odd last byte stays last.
void CheckOnlyTheKeyChanged(std::string old_content, std::string new_content, const Target& t) {
  for (const std::string bom : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    if (!old_content.starts_with(bom)) continue;
    if (!new_content.starts_with(bom)) Fail("byte-order mark lost");
    old_content.erase(0, bom.size());
    new_content.erase(0, bom.size());
    if (bom != "\xEF\xBB\xBF") {
      const bool big_endian = bom == "\xFE\xFF";
      std::string old_odd, new_odd;
      old_content = UnitsAsText(old_content, big_endian, old_odd);
      new_content = UnitsAsText(new_content, big_endian, new_odd);
      if (old_odd != new_odd) Fail("the odd last byte of a UTF-16 file changed");
    }
    break;
  }
  const auto old_lines = Lines(old_content);
  const auto new_lines = Lines(new_content);
  const std::size_t shorter = std::min(old_lines.size(), new_lines.size());
  std::size_t prefix = 0;
  while (prefix < shorter && old_lines[prefix] == new_lines[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (prefix + suffix < shorter &&
         old_lines[old_lines.size() - 1 - suffix] == new_lines[new_lines.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::vector<std::string> removed(old_lines.begin() + prefix, old_lines.end() - suffix);
  std::vector<std::string> added(new_lines.begin() + prefix, new_lines.end() - suffix);

  const std::string key_line = std::string(t.key) + "=" + t.value + "\r\n";
  if (removed.size() > 1) Fail("more than one line changed");
  if (removed.size() == 1) {
    const std::string& old_line = removed[0];
    if (added.empty()) Fail("a line vanished");
    const std::string name = KeyOf(old_line);
    if (added.size() == 1 && SameNameIgnoringCase(name, t.key) &&
        added[0] == name + "=" + t.value + LineEnd(old_line)) {
      return;  // replaced in place
    }
    // Otherwise the old line was the file's last, without a line end, and got one.
    if (!LineEnd(old_line).empty() || suffix != 0 || added[0] != old_line + "\r\n") {
      Fail("a line not written to changed");
    }
    added.erase(added.begin());
  }
  if (added.size() == 1 && added[0] == key_line) return;
  if (added.size() == 2 && added[0] == "[" + std::string(t.section) + "]\r\n" &&
      added[1] == key_line) {
    return;
  }
  if (added.empty() && removed.empty()) return;  // the same value again
  Fail("unexpected lines added");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WorkFile();
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
    if (!out.flush()) Fail("cannot prepare the input file");
  }
  for (const char* key : {"AdvMode", "Min", "ConCheck", ""}) {
    (void)platform::ReadProfileString(path, "Settings", key, "def");
  }
  (void)platform::ReadProfileString(path, "", "", "def");

  const Target& target = kTargets[size % std::size(kTargets)];
  try {
    platform::WriteProfileString(path, target.section, target.key, target.value);
  } catch (const platform::ProfileWriteError&) {
    Fail("write failed in a writable directory");
  }
  if (platform::ReadProfileString(path, target.section, target.key, "def") != target.value) {
    Fail("the written value does not read back");
  }
  CheckOnlyTheKeyChanged(input, ReadFile(path), target);
  return 0;
}
