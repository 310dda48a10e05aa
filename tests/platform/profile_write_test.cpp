#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "platform/profile/profile_lines.h"
#include "tests/platform/utf16_file.h"
#include "tests/support/test_support.h"

namespace {

using platform::ReadProfileString;
using platform::WriteProfileString;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;
using namespace std::string_literals;       // "..."s keeps embedded NUL bytes
using namespace std::string_view_literals;  // and u"..."sv

TEST(WriteProfile, ThreeWritesOnAMissingFileMakeTheFourLineFile) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  WriteProfileString(ini, "Settings", "AdvMode", "0");
  WriteProfileString(ini, "Settings", "Min", "0");
  WriteProfileString(ini, "Settings", "ConCheck", "0");
  EXPECT_EQ(ReadBytes(ini), "[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});  // no temporaries left
}

struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;  // the whole file, byte for byte
};

// Test names show the case, not its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const WriteCase kWriteCases[] = {
    // Replacing: the key keeps its spelling from the file, the line its own line end;
    // blanks around the old value go.
    {"replace_keeps_key_spelling", "[settings]\r\n  ADVMODE \t= 0 \r\nMin=0\r\n", "Settings",
     "AdvMode", "1", "[settings]\r\nADVMODE=1\r\nMin=0\r\n"},
    {"replace_keeps_lf_line_end", "[S]\nA=0\nB=0\n", "S", "A", "1", "[S]\nA=1\nB=0\n"},
    {"replace_keeps_cr_line_end", "[S]\rA=0\rB=0\r", "S", "B", "1", "[S]\rA=0\rB=1\r"},
    {"replace_last_line_without_end", "[S]\r\nA=0", "S", "A", "1", "[S]\r\nA=1"},
    {"replace_longer_and_shorter", "[S]\r\nA=12345\r\nB=x\r\n", "S", "A", "",
     "[S]\r\nA=\r\nB=x\r\n"},
    {"replace_after_byte_order_mark", "\xEF\xBB\xBF[S]\r\nA=0\r\n", "S", "A", "1",
     "\xEF\xBB\xBF[S]\r\nA=1\r\n"},
    // Adding a key: after the last key line of its section, before blank lines and
    // comments that close the section.
    {"add_key_to_section_in_the_middle",
     "; top\r\n[A]\r\nx=1\r\n\r\n[Settings]\r\nAdvMode=0\r\n\r\n; about B\r\n[B]\r\ny=2\r\n",
     "Settings", "Min", "1",
     "; top\r\n[A]\r\nx=1\r\n\r\n[Settings]\r\nAdvMode=0\r\nMin=1\r\n\r\n; about B\r\n[B]\r\n"
     "y=2\r\n"},
    {"add_key_to_empty_section", "[Settings]\n[B]\n", "Settings", "Min", "1",
     "[Settings]\nMin=1\r\n[B]\n"},
    {"add_key_before_commented_key", "[Settings]\r\nAdvMode=0\r\n;Min=0\r\n", "Settings", "Min",
     "1", "[Settings]\r\nAdvMode=0\r\nMin=1\r\n;Min=0\r\n"},
    {"add_key_after_header_without_end", "[Settings]", "Settings", "Min", "1",
     "[Settings]\r\nMin=1\r\n"},
    {"add_key_after_last_line_without_end", "[Settings]\nAdvMode=0", "Settings", "Min", "1",
     "[Settings]\nAdvMode=0\r\nMin=1\r\n"},
    // Adding a section at the end.
    {"add_section_file_ends_with_line_end", "[A]\nx=1\n", "Settings", "Min", "1",
     "[A]\nx=1\n[Settings]\r\nMin=1\r\n"},
    {"add_section_file_ends_with_cr", "[A]\rx=1\r", "Settings", "Min", "1",
     "[A]\rx=1\r[Settings]\r\nMin=1\r\n"},
    {"add_section_file_ends_without_line_end", "[A]\r\nx=1", "Settings", "Min", "1",
     "[A]\r\nx=1\r\n[Settings]\r\nMin=1\r\n"},
    {"add_section_to_empty_file", "", "Settings", "Min", "1", "[Settings]\r\nMin=1\r\n"},
    {"add_section_after_byte_order_mark_only", "\xEF\xBB\xBF", "Settings", "Min", "1",
     "\xEF\xBB\xBF[Settings]\r\nMin=1\r\n"},
    {"key_before_any_section_is_not_ours", "Min=0\r\n", "Settings", "Min", "1",
     "Min=0\r\n[Settings]\r\nMin=1\r\n"},
    // Duplicates: the first section and its first key are written, the others stay.
    {"duplicate_keys", "[S]\r\nA=0\r\na=0\r\n", "S", "A", "1", "[S]\r\nA=1\r\na=0\r\n"},
    {"duplicate_sections", "[S]\r\nA=0\r\n[s]\r\nA=0\r\nB=0\r\n", "S", "B", "1",
     "[S]\r\nA=0\r\nB=1\r\n[s]\r\nA=0\r\nB=0\r\n"},
    // A section line with a comment after the name is the section's header.
    {"section_line_with_a_comment", "[Settings] ; mine\r\nAdvMode=0\r\n", "Settings", "Min", "1",
     "[Settings] ; mine\r\nAdvMode=0\r\nMin=1\r\n"},
    // The DOS end-of-file byte (Ctrl+Z) is a blank: after a value it goes with the value;
    // on a line of its own at the end it stays there.
    {"replace_value_ending_in_dos_end_of_file", "[S]\r\nA=0\x1A\r\nB=0\r\n", "S", "A", "1",
     "[S]\r\nA=1\r\nB=0\r\n"},
    {"add_key_before_dos_end_of_file_line", "[S]\r\nA=0\r\n\x1A", "S", "B", "1",
     "[S]\r\nA=0\r\nB=1\r\n\x1A"},
    // A name alone is the key without a value: it is written over. Any other line that is
    // no header, comment or blank is a key line of the section too.
    {"key_without_value_is_written_over", "[S]\r\n a \r\nB=0\r\n", "S", "A", "1",
     "[S]\r\na=1\r\nB=0\r\n"},
    {"line_of_other_text_is_a_key_line", "[S]\r\nsome text\r\n\r\n[B]\r\n", "S", "Min", "1",
     "[S]\r\nsome text\r\nMin=1\r\n\r\n[B]\r\n"},
    // Odd bytes on the lines around the write stay as they are.
    {"odd_bytes_untouched",
     "\0\xFF\xFE\r\n[A]\rz=\x80\0\n"s + std::string(100000, '\xE9') +
         "\r\r\n[Settings]\r\nMin=0\r\n\t\0\r\n"s,
     "Settings", "Min", "1",
     "\0\xFF\xFE\r\n[A]\rz=\x80\0\n"s + std::string(100000, '\xE9') +
         "\r\r\n[Settings]\r\nMin=1\r\n\t\0\r\n"s},
    // A line break in the value would make lines of its own.
    {"value_cut_at_line_break", "[S]\r\nA=0\r\nB=0\r\n", "S", "A", "1\r\nB=1",
     "[S]\r\nA=1\r\nB=0\r\n"},
    // A quoted value is replaced as a whole; the new one is written as it is.
    {"replace_quoted_value", "[S]\r\nA=\"0\"\r\nB='0'\r\n", "S", "A", "1",
     "[S]\r\nA=1\r\nB='0'\r\n"},
    // A UTF-16 file stays UTF-16, every line not written to byte for byte.
    {"utf16_replace", Utf16File(u"[S]\r\nA=0\r\nB=0\r\n"), "S", "A", "1",
     Utf16File(u"[S]\r\nA=1\r\nB=0\r\n")},
    {"utf16_replace_keeps_lf_and_key_spelling", Utf16File(u"[s]\n a =\"0\"\nB=0\n"), "S", "A", "12",
     Utf16File(u"[s]\na=12\nB=0\n")},
    {"utf16_add_key", Utf16File(u"[S]\r\nA=0\r\n\r\n[B]\r\n"), "S", "Min", "1",
     Utf16File(u"[S]\r\nA=0\r\nMin=1\r\n\r\n[B]\r\n")},
    {"utf16_add_key_after_last_line_without_end", Utf16File(u"[S]\r\nA=0"), "S", "Min", "1",
     Utf16File(u"[S]\r\nA=0\r\nMin=1\r\n")},
    {"utf16_add_section", Utf16File(u"[A]\r\nx=1"), "Settings", "Min", "1",
     Utf16File(u"[A]\r\nx=1\r\n[Settings]\r\nMin=1\r\n")},
    {"utf16_add_section_after_byte_order_mark_only", "\xFF\xFE", "Settings", "Min", "1",
     Utf16File(u"[Settings]\r\nMin=1\r\n")},
    {"utf16_letters_of_any_language", Utf16File(u"[\u00C4rger]\r\nK\u00FC=0\r\n"), "\xC3\x84rger",
     "K\xC3\xBC", "\xE8\xA8\xAD\xF0\x9F\x98\x80",
     Utf16File(u"[\u00C4rger]\r\nK\u00FC=\u8A2D\U0001F600\r\n")},
    {"utf16_odd_bytes_untouched",
     Utf16File(u"\xD800[A]\r\nz=\u0D0A\0\r\n[S]\r\nA=0\r\n\xDC00\r\n"sv) + "\x41", "S", "A", "1",
     Utf16File(u"\xD800[A]\r\nz=\u0D0A\0\r\n[S]\r\nA=1\r\n\xDC00\r\n"sv) + "\x41"},
    // A UTF-16 file in big-endian order stays so.
    {"utf16_big_endian_replace", Utf16BigEndianFile(u"[S]\r\nA=0\r\nB=0\r\n"), "S", "A", "1",
     Utf16BigEndianFile(u"[S]\r\nA=1\r\nB=0\r\n")},
    {"utf16_big_endian_add_key", Utf16BigEndianFile(u"[Settings] ; mine\r\nA=0\r\n\r\n[B]\r\n"),
     "Settings", "Min", "1",
     Utf16BigEndianFile(u"[Settings] ; mine\r\nA=0\r\nMin=1\r\n\r\n[B]\r\n")},
    {"utf16_big_endian_add_section", Utf16BigEndianFile(u"[A]\r\nx=1"), "Settings", "Min", "1",
     Utf16BigEndianFile(u"[A]\r\nx=1\r\n[Settings]\r\nMin=1\r\n")},
    {"utf16_big_endian_add_section_after_byte_order_mark_only", "\xFE\xFF", "Settings", "Min", "1",
     Utf16BigEndianFile(u"[Settings]\r\nMin=1\r\n")},
    {"utf16_big_endian_letters_of_any_language",
     Utf16BigEndianFile(u"[\u00C4rger]\r\nK\u00FC=0\r\n"), "\xC3\x84rger", "K\xC3\xBC",
     "\xE8\xA8\xAD\xF0\x9F\x98\x80",
     Utf16BigEndianFile(u"[\u00C4rger]\r\nK\u00FC=\u8A2D\U0001F600\r\n")},
    // An odd last byte belongs to no line: new lines go before it, on whole units.
    {"utf16_add_section_before_an_odd_last_byte", Utf16File(u"[A]\r\nx=1") + "\x41", "S", "A", "1",
     Utf16File(u"[A]\r\nx=1\r\n[S]\r\nA=1\r\n") + "\x41"},
    {"utf16_big_endian_add_section_before_an_odd_last_byte",
     Utf16BigEndianFile(u"[A]\r\nx=1") + "\x41", "S", "A", "1",
     Utf16BigEndianFile(u"[A]\r\nx=1\r\n[S]\r\nA=1\r\n") + "\x41"},
};

void ExpectWrite(const WriteCase& c) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  WriteBytes(ini, c.before);
  WriteProfileString(ini, c.section, c.key, c.value);
  EXPECT_EQ(ReadBytes(ini), c.after);
  const std::string value = c.value;
  const std::string written = value.substr(0, value.find_first_of("\r\n"));
  EXPECT_EQ(ReadProfileString(ini, c.section, c.key, "def"), written);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

class WriteProfileCases : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteProfileCases, ChangesOnlyTheKeyLine) { ExpectWrite(GetParam()); }

// Lines longer than the reader holds are copied through as they are, or replaced whole
// when they hold the key. These files are made when the test runs: the table above is
// made for every test.
TEST(WriteProfile, LinesOverTheLimitAreCopiedThrough) {
  const std::string over_limit(platform::kMaxProfileLine + (1 << 20), 'x');
  const std::u16string utf16_over_limit(over_limit.size() / 2, u'x');
  const WriteCase cases[] = {
      {"line_over_the_limit_copied_through", "[Settings]\r\n;" + over_limit + "\r\nAdvMode=0\r\n",
       "Settings", "Min", "1", "[Settings]\r\n;" + over_limit + "\r\nAdvMode=0\r\nMin=1\r\n"},
      {"key_line_over_the_limit_is_the_last_key",
       "[Settings]\r\nNote=" + over_limit + "\r\n[B]\r\n", "Settings", "Min", "1",
       "[Settings]\r\nNote=" + over_limit + "\r\nMin=1\r\n[B]\r\n"},
      {"value_over_the_limit_replaced", "[Settings]\r\nMin=" + over_limit + "\r\nA=1\r\n",
       "Settings", "Min", "0", "[Settings]\r\nMin=0\r\nA=1\r\n"},
      {"unended_last_line_over_the_limit", "[A]\r\n;" + over_limit, "Settings", "Min", "1",
       "[A]\r\n;" + over_limit + "\r\n[Settings]\r\nMin=1\r\n"},
      {"utf16_line_over_the_limit_copied_through",
       Utf16File(u"[S]\r\n;" + utf16_over_limit + u"\r\nA=0\r\n"), "S", "B", "1",
       Utf16File(u"[S]\r\n;" + utf16_over_limit + u"\r\nA=0\r\nB=1\r\n")},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectWrite(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Profile, WriteProfileCases, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
