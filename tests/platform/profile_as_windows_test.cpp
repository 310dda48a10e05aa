// Our profile reader and writer against the system's own profile functions, file by file:
// the three options read as the program reads them (default "0"), and the bytes each side
// leaves after the save that writes the three options in order. Where ours leaves other
// bytes on purpose, the case gives them and says why; whatever the bytes, each side must
// read the other's saved file as the values written.
//
// The values are compared as the program gets them: the bytes of an 8-bit file (the ANSI
// functions), and UTF-8 for a file with a byte-order mark (the wide functions' text).
#include <windows.h>
// The system's own profile function of that name is a macro; ours is meant here.
#undef WriteProfileString

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "platform/profile/profile.h"
#include "platform/profile/profile_lines.h"
#include "tests/platform/utf16_file.h"
#include "tests/support/test_support.h"

namespace {

using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;
using namespace std::string_literals;  // "..."s keeps embedded NUL bytes

using Values = std::array<std::string, 3>;
const char* const kKeys[] = {"AdvMode", "Min", "ConCheck"};
// What the save writes: every key a change from the files' usual "0" or "1".
const Values kSaved = {"1", "0", "1"};

struct Case {
  const char* name;
  std::optional<std::string> content;  // nothing: no file
  // Where ours leaves other bytes than the system: those bytes, and why.
  std::optional<std::string> our_bytes = std::nullopt;
  const char* why = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Why ours departs from the system's bytes, in the cases below. The system writes the
// whole file anew from what it has parsed; ours changes the key's own line and adds lines,
// and leaves every other line as it was.
const char* const kOtherLinesStay = "every line but the key's stays as it was";
const char* const kBeforeClosingLines =
    "a new key goes after the section's last key, before the comments and blank lines that "
    "close it (they belong to what follows)";

const std::string kOverLimit(platform::kMaxProfileLine + (1 << 20), 'x');

const Case kCases[] = {
    // The encodings: 8-bit, UTF-8 and UTF-16 in both byte orders after their marks.
    {"no_file", std::nullopt},
    {"empty_file", ""},
    {"as_created", "[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n"},
    {"other_section_only", "[A]\r\nx=1\r\n"},
    {"high_bytes", "[\xC4rger]\r\nK\xFC=\xFF\r\n[Settings]\r\nAdvMode=1\r\nMin=\xE4\r\n"},
    {"utf8_mark", "\xEF\xBB\xBF[Settings]\r\nAdvMode=1\r\nMin=1\r\n"},
    {"utf8_mark_letters", "\xEF\xBB\xBF[Settings]\r\nAdvMode=\xC3\xA4\r\nMin=1\r\n"},
    {"utf8_mark_only", "\xEF\xBB\xBF"},
    {"utf16", Utf16File(u"[Settings]\r\nAdvMode=1\r\nMin=1\r\n")},
    {"utf16_letters",
     Utf16File(
         u"[Settings]\r\nAdvMode=\u00E4\u8A2D\U0001F600\r\nMin=1\r\n[\u00C4]\r\nk=\u00FC\r\n")},
    {"utf16_mark_only", "\xFF\xFE"},
    {"utf16_big_endian", Utf16BigEndianFile(u"[Settings]\r\nAdvMode=1\r\nMin=1\r\n")},
    {"utf16_big_endian_other_section_only", Utf16BigEndianFile(u"[A]\r\nx=1\r\n")},
    {"utf16_big_endian_letters",
     Utf16BigEndianFile(
         u"[Settings]\r\nAdvMode=\u00E4\u8A2D\U0001F600\r\nMin=1\r\n[\u00C4]\r\nk=\u00FC\r\n")},
    {"utf16_big_endian_mark_only", "\xFE\xFF"},
    {"utf16_big_endian_section_line_with_a_comment",
     Utf16BigEndianFile(u"[Settings] ; mine\r\nAdvMode=0\r\nMin=1\r\n"),
     Utf16BigEndianFile(u"[Settings] ; mine\r\nAdvMode=1\r\nMin=0\r\nConCheck=1\r\n"),
     kOtherLinesStay},
    {"utf16_without_mark", Utf16Bytes(u"[Settings]\r\nMin=1\r\n"),
     Utf16Bytes(u"[Settings]\r\nMin=1\r\n") +
         "\r\n[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=1\r\n",
     kOtherLinesStay},

    // Section lines: the name runs from "[" to the line's last "]".
    {"section_line_with_a_comment", "[Settings] ; mine\r\nAdvMode=0\r\nMin=1\r\n",
     "[Settings] ; mine\r\nAdvMode=1\r\nMin=0\r\nConCheck=1\r\n", kOtherLinesStay},
    {"section_line_with_text_after", "[Settings]x\r\nMin=1\r\n",
     "[Settings]x\r\nMin=0\r\nAdvMode=1\r\nConCheck=1\r\n", kOtherLinesStay},
    {"name_runs_to_the_last_bracket", "[Settings] ; [x]\r\nMin=1\r\n"},
    {"two_headers_on_a_line", "[Settings][Other]\r\nMin=1\r\n"},
    {"blanks_around_and_inside_brackets", " \t[ Settings ]\t \r\nMin=1\r\n",
     " \t[ Settings ]\t \r\nMin=0\r\nAdvMode=1\r\nConCheck=1\r\n", kOtherLinesStay},
    {"no_closing_bracket", "[Settings\r\nMin=1\r\n"},
    {"header_with_a_comment_ends_the_section",
     "[Settings]\r\nAdvMode=1\r\n[Other] ; x\r\nMin=1\r\n",
     "[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=1\r\n[Other] ; x\r\nMin=1\r\n", kOtherLinesStay},

    // Line ends.
    {"lf", "[Settings]\nAdvMode=0\nMin=1\n", "[Settings]\nAdvMode=1\nMin=0\nConCheck=1\r\n",
     kOtherLinesStay},
    {"cr", "[Settings]\rAdvMode=0\rMin=1\r", "[Settings]\rAdvMode=1\rMin=0\rConCheck=1\r\n",
     kOtherLinesStay},
    {"mixed", "[A]\r\nx=1\n[Settings]\rAdvMode=0\r\nMin=1\n",
     "[A]\r\nx=1\n[Settings]\rAdvMode=1\r\nMin=0\nConCheck=1\r\n", kOtherLinesStay},
    {"no_line_end_at_the_end", "[Settings]\r\nAdvMode=1\r\nMin=1"},
    {"blank_line_of_cr_then_cr_lf", "[Settings]\r\n\r\r\nMin=1\r\n",
     "[Settings]\r\n\r\r\nMin=0\r\nAdvMode=1\r\nConCheck=1\r\n", kOtherLinesStay},

    // The DOS end-of-file byte (Ctrl+Z) is a blank.
    {"dos_end_of_file_after_a_value", "[Settings]\r\nAdvMode=1\x1A\r\nMin=1\r\n"},
    {"dos_end_of_file_after_the_last_value", "[Settings]\r\nAdvMode=0\r\nMin=1\x1A"},
    {"dos_end_of_file_ends_the_file", "[Settings]\r\nAdvMode=1\r\nMin=1\r\n\x1A",
     "[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=1\r\n\x1A", kOtherLinesStay},
    {"dos_end_of_file_around_names",
     "\x1A[Settings]\r\n\x1A"
     "AdvMode\x1A=\x1A"
     "0\r\n",
     "\x1A[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=1\r\n", kOtherLinesStay},

    // Duplicates, letter case, blanks and quotes.
    {"duplicate_sections", "[Settings]\r\nAdvMode=1\r\n[Other]\r\nx=1\r\n[settings]\r\nMin=1\r\n"},
    {"duplicate_keys", "[Settings]\r\nAdvMode=1\r\nadvmode=0\r\n"},
    {"names_in_other_case", "[SETTINGS]\r\nADVMODE=0\r\nmin=1\r\nconcheck=0\r\n"},
    {"blanks_around_equals", "[Settings]\r\n AdvMode = 1 \r\nMin\t=\t1\r\n"},
    {"quoted_values", "[Settings]\r\nAdvMode=\"1\"\r\nMin='1'\r\nConCheck=\" 1 \"\r\n"},
    {"unmatched_quotes", "[Settings]\r\nAdvMode=\"1'\r\nMin=\"1\r\nConCheck=\"\"1\"\"\r\n"},
    {"comment_after_a_value", "[Settings]\r\nAdvMode=1 ; on\r\n"},
    {"nul_byte_ends_a_value", "[Settings]\r\nAdvMode=1\0x\r\nMin=0\r\n"s},
    {"key_without_value", "[Settings]\r\nAdvMode\r\nMin=1\r\n"},

    // Lines that are no keys of ours.
    {"commented_keys", "[Settings]\r\n;AdvMode=1\r\n#Min=1\r\n",
     "[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=1\r\n;AdvMode=1\r\n#Min=1\r\n",
     kBeforeClosingLines},
    {"comment_and_blank_line_close_the_section",
     "[Settings]\r\nAdvMode=0\r\n\r\n; about B\r\n[B]\r\nx=1\r\n",
     "[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=1\r\n\r\n; about B\r\n[B]\r\nx=1\r\n",
     kBeforeClosingLines},
    {"other_lines_as_they_are", "junk\r\n\r\n[A]\r\n  x  =  1  \r\n[Settings]\r\nMin=1\r\n",
     "junk\r\n\r\n[A]\r\n  x  =  1  \r\n[Settings]\r\nMin=0\r\nAdvMode=1\r\nConCheck=1\r\n",
     kOtherLinesStay},
    {"key_before_any_section", "Min=1\r\n[Settings]\r\n"},
    {"line_of_other_text_in_the_section", "[Settings]\r\nsome text\r\n[B]\r\n"},

    // A line longer than our reader holds, in the section: copied through.
    {"line_over_the_limit_in_the_section",
     "[Settings]\r\nAdvMode=0\r\n;" + kOverLimit + "\r\nMin=0\r\n"},
};

bool HasByteOrderMark(const std::string& bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
         bytes.starts_with("\xFE\xFF");
}

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                  wide.data(), static_cast<int>(wide.size())));
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  std::string text(wide.size() * 3, '\0');
  text.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                  text.data(), static_cast<int>(text.size()), nullptr, nullptr));
  return text;
}

// The three options as the system's functions read them from the file at path.
Values SystemReads(const std::string& path) {
  const bool marked = HasByteOrderMark(ReadBytes(path));
  Values values;
  for (int i = 0; i < 3; ++i) {
    if (marked) {
      wchar_t value[256];
      const DWORD n = GetPrivateProfileStringW(L"Settings", Wide(kKeys[i]).c_str(), L"0", value,
                                               256, Wide(path).c_str());
      values[i] = Utf8(std::wstring(value, n));
    } else {
      char value[256];
      const DWORD n = GetPrivateProfileStringA("Settings", kKeys[i], "0", value, 256, path.c_str());
      values[i] = std::string(value, n);
    }
  }
  return values;
}

Values OurReads(const std::string& path) {
  const auto read =
      platform::ReadProfileStrings(path, "Settings", {kKeys[0], kKeys[1], kKeys[2]}, "0");
  return {read[0], read[1], read[2]};
}

void SystemSaves(const std::string& path) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(WritePrivateProfileStringA("Settings", kKeys[i], kSaved[i].c_str(), path.c_str()))
        << kKeys[i];
  }
}

void OurSave(const std::string& path) {
  for (int i = 0; i < 3; ++i) platform::WriteProfileString(path, "Settings", kKeys[i], kSaved[i]);
}

// Bytes as a C literal would show them, the middle of a long file left out.
std::string Shown(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else {
      shown += c;
    }
  }
  if (shown.size() <= 400) return shown;
  return shown.substr(0, 200) + "...(" + std::to_string(bytes.size()) + " bytes)..." +
         shown.substr(shown.size() - 200);
}

class AsTheSystem : public testing::TestWithParam<Case> {};

TEST_P(AsTheSystem, ReadsAndSavesAsTheSystemsProfileFunctions) {
  const Case& c = GetParam();
  ScratchDir dir;
  // Each side has a file of its own, under a name the system has not seen before.
  const std::string theirs = dir / "system.ini";
  const std::string ours = dir / "ours.ini";
  // The ANSI functions get the path as it is.
  ASSERT_TRUE(std::all_of(theirs.begin(), theirs.end(), [](char ch) { return ch > 0; }));
  if (c.content) {
    WriteBytes(theirs, *c.content);
    WriteBytes(ours, *c.content);
    EXPECT_EQ(OurReads(ours), SystemReads(theirs));
  }

  SystemSaves(theirs);
  OurSave(ours);
  const std::string their_bytes = ReadBytes(theirs);
  const std::string our_bytes = ReadBytes(ours);
  const std::string both = "\n  ours:   " + Shown(our_bytes) + "\n  system: " + Shown(their_bytes);
  if (c.our_bytes) {
    EXPECT_TRUE(our_bytes == *c.our_bytes)
        << "ours on purpose (" << c.why << "): " << Shown(*c.our_bytes) << both;
    EXPECT_FALSE(our_bytes == their_bytes) << "the system now saves as ours does" << both;
  } else {
    EXPECT_TRUE(our_bytes == their_bytes) << both;
  }
  EXPECT_EQ(SystemReads(ours), kSaved) << "the system reads our save";
  EXPECT_EQ(OurReads(theirs), kSaved) << "we read the system's save";
}

INSTANTIATE_TEST_SUITE_P(Profile, AsTheSystem, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
