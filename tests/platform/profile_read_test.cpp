#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/profile/profile.h"
#include "platform/profile/profile_lines.h"
#include "tests/platform/utf16_file.h"
#include "tests/support/test_support.h"

namespace {

using platform::ReadProfileString;
using test_support::ScratchDir;
using test_support::WriteBytes;

struct ReadCase {
  const char* name;
  std::string content;
  const char* section;
  const char* key;
  std::string expected;  // "def" is the default passed in
};

// Test names show the case, not its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

using namespace std::string_literals;  // "..."s keeps embedded NUL bytes

const ReadCase kReadCases[] = {
    {"plain", "[Settings]\r\nAdvMode=1\r\n", "Settings", "AdvMode", "1"},
    {"section_in_other_case", "[SETTINGS]\r\nAdvMode=1\r\n", "settings", "AdvMode", "1"},
    {"key_in_other_case", "[Settings]\r\nadvmode=1\r\n", "Settings", "ADVMODE", "1"},
    {"blanks_around_equals_and_value", "[Settings]\r\n \t AdvMode \t=\t 1 0 \t\r\n", "Settings",
     "AdvMode", "1 0"},
    {"blanks_around_and_inside_brackets", " \t[ Settings ]\t \r\nMin=1\r\n", "Settings", "Min",
     "1"},
    {"empty_value_is_not_missing", "[Settings]\r\nMin=\r\n", "Settings", "Min", ""},
    {"value_holding_equals", "[Settings]\r\nMin=a=b\r\n", "Settings", "Min", "a=b"},
    {"missing_section", "[Other]\r\nMin=1\r\n", "Settings", "Min", "def"},
    {"missing_key", "[Settings]\r\nMax=1\r\n", "Settings", "Min", "def"},
    {"key_of_the_next_section", "[Settings]\r\n[Other]\r\nMin=1\r\n", "Settings", "Min", "def"},
    {"key_before_any_section", "Min=1\r\n[Settings]\r\n", "Settings", "Min", "def"},
    {"prefix_of_a_name_is_no_match", "[Settings]\r\nMinimum=1\r\n", "Settings", "Min", "def"},
    {"commented_key", "[Settings]\r\n;Min=1\r\n#Min=2\r\n", "Settings", "Min", "def"},
    {"line_without_equals", "[Settings]\r\nMin\r\n", "Settings", "Min", "def"},
    // A name alone is the key without a value: it reads as missing, and it is the first.
    {"key_without_value_hides_a_later_one", "[Settings]\r\nMin\r\nMin=1\r\n", "Settings", "Min",
     "def"},
    // A section line: blanks, "[", the name up to the line's last "]", anything after it.
    {"section_line_with_a_comment", "[Settings] ; mine\r\nMin=1\r\n", "Settings", "Min", "1"},
    {"section_line_with_text_after", "[Settings]x\r\nMin=1\r\n", "Settings", "Min", "1"},
    {"name_runs_to_the_last_bracket", "[Settings] ; [x]\r\nMin=1\r\n", "Settings", "Min", "def"},
    {"two_headers_on_a_line_are_one_name", "[Settings][Other]\r\nMin=1\r\n", "Settings", "Min",
     "def"},
    {"header_with_a_comment_ends_the_section", "[Settings]\r\n[Other] ; x\r\nMin=1\r\n", "Settings",
     "Min", "def"},
    {"no_closing_bracket_is_no_header", "[Settings\r\nMin=1\r\n", "Settings", "Min", "def"},
    {"line_without_closing_bracket_stays_in_the_section", "[Settings]\r\n[x=1\r\nMin=1\r\n",
     "Settings", "Min", "1"},
    // Blanks are spaces, tabs, vertical tabs, form feeds and the DOS end-of-file byte
    // (Ctrl+Z), wherever they end a line, a name or a value.
    {"dos_end_of_file_after_the_value", "[Settings]\r\nMin=1\x1A\r\n", "Settings", "Min", "1"},
    {"dos_end_of_file_ends_the_file", "[Settings]\r\nMin=1\x1A", "Settings", "Min", "1"},
    {"dos_end_of_file_line_at_the_end", "[Settings]\r\nMin=1\r\n\x1A", "Settings", "Min", "1"},
    {"dos_end_of_file_around_header_and_value",
     "\x1A[Settings\x1A]\x1A\r\n\x1AMin\x1A=\x1Ay\x1A\r\n", "Settings", "Min", "y"},
    {"dos_end_of_file_inside_the_value_stays", "[Settings]\r\nMin=x\x1Ay\r\n", "Settings", "Min",
     "x\x1Ay"},
    {"vertical_tab_and_form_feed_are_blanks", "[Settings]\r\nMin=\v1\f\r\n", "Settings", "Min",
     "1"},
    {"other_control_bytes_are_no_blanks", "[Settings]\r\nMin=1\x1C\r\n", "Settings", "Min",
     "1\x1C"},
    {"no_break_space_is_no_blank", "[Settings]\r\nMin=\xA0x\r\n", "Settings", "Min", "\xA0x"},
    {"empty_file", "", "Settings", "Min", "def"},
    // Duplicates: the first section of a name counts, and its first key of a name.
    {"first_of_duplicate_keys", "[Settings]\r\nMin=1\r\nmin=2\r\n", "Settings", "Min", "1"},
    {"first_of_duplicate_sections", "[Settings]\r\nMin=1\r\n[settings]\r\nMin=2\r\n", "Settings",
     "Min", "1"},
    {"later_duplicate_section_is_ignored", "[Settings]\r\nMax=1\r\n[Settings]\r\nMin=2\r\n",
     "Settings", "Min", "def"},
    // Line ends and odd bytes.
    {"lf_only", "[Settings]\nAdvMode=0\nMin=1\n", "Settings", "Min", "1"},
    {"cr_only", "[Settings]\rAdvMode=0\rMin=1\r", "Settings", "Min", "1"},
    {"mixed_line_ends", "[A]\r\nx=1\n[Settings]\rAdvMode=0\r\nMin=1\n", "Settings", "Min", "1"},
    {"no_line_end_at_the_end", "[Settings]\r\nMin=1", "Settings", "Min", "1"},
    {"blank_line_is_cr_lf_cr", "[Settings]\r\n\r\r\nMin=1\r\n", "Settings", "Min", "1"},
    {"byte_order_mark", "\xEF\xBB\xBF[Settings]\r\nMin=1\r\n", "Settings", "Min", "1"},
    {"byte_order_mark_only", "\xEF\xBB\xBF", "Settings", "Min", "def"},
    {"nul_bytes_elsewhere", "[A]\0\r\nx\0=1\r\n[Settings]\r\nMin=1\r\n"s, "Settings", "Min", "1"},
    // A NUL byte ends a name or a value, as it ends the profile functions' strings.
    {"nul_byte_ends_the_value", "[Settings]\r\nMin=1\0002\r\n"s, "Settings", "Min", "1"},
    {"nul_byte_ends_a_name", "[Settings\0x]\r\nMin\0x=1\r\n"s, "Settings", "Min", "1"},
    {"blank_before_a_nul_byte_stays", "[Settings]\r\nMin=1 \0x\r\n"s, "Settings", "Min", "1 "},
    {"high_bytes", "[\xC4rger]\r\nK\xFC=\xFF\xFE\r\n[Settings]\r\nMin=\xE4\r\n", "Settings", "Min",
     "\xE4"},
    {"high_bytes_in_names_match_exactly", "[\xC4rger]\r\nK\xFC=1\r\n", "\xC4rger", "K\xFC", "1"},
    {"very_long_line_before", "[Settings]\r\n" + std::string(1 << 20, 'x') + "\r\nMin=1\r\n",
     "Settings", "Min", "1"},
    {"very_long_value", "[Settings]\r\nMin=" + std::string(1 << 20, 'v') + "\r\n", "Settings",
     "Min", std::string(1 << 20, 'v')},
    // A value in matching quotes stands for what is between them; other quotes stay.
    {"double_quotes_discarded", "[Settings]\r\nConCheck=\"1\"\r\n", "Settings", "ConCheck", "1"},
    {"single_quotes_discarded", "[Settings]\r\nMin='1'\r\n", "Settings", "Min", "1"},
    {"quotes_inside_blanks_keep_their_blanks", "[Settings]\r\nMin = \" 1 \" \r\n", "Settings",
     "Min", " 1 "},
    {"empty_quotes", "[Settings]\r\nMin=\"\"\r\n", "Settings", "Min", ""},
    {"only_the_outer_pair_goes", "[Settings]\r\nMin=\"\"1\"\"\r\n", "Settings", "Min", "\"1\""},
    {"unmatched_quotes_stay", "[Settings]\r\nMin=\"1'\r\n", "Settings", "Min", "\"1'"},
    {"opening_quote_alone_stays", "[Settings]\r\nMin=\"1\r\n", "Settings", "Min", "\"1"},
    {"lone_quote_stays", "[Settings]\r\nMin=\"\r\n", "Settings", "Min", "\""},
    {"quotes_inside_stay", "[Settings]\r\nMin=a\"b\"\r\n", "Settings", "Min", "a\"b\""},
    // UTF-16 in little-endian order after its byte-order mark; the text comes as UTF-8.
    {"utf16", Utf16File(u"[Settings]\r\nAdvMode=0\r\nConCheck=1\r\n"), "Settings", "ConCheck", "1"},
    {"utf16_lf_and_cr_line_ends", Utf16File(u"[A]\nx=1\r[settings]\nMin=1"), "Settings", "Min",
     "1"},
    {"utf16_quoted_value", Utf16File(u"[Settings]\r\nConCheck=\"1\"\r\n"), "Settings", "ConCheck",
     "1"},
    {"utf16_letters_of_any_language", Utf16File(u"[\u00C4rger]\r\nK\u00FC=\u8A2D\U0001F600\r\n"),
     "\xC3\x84rger", "K\xC3\xBC", "\xE8\xA8\xAD\xF0\x9F\x98\x80"},
    {"utf16_lone_surrogate_reads_as_replacement", Utf16File(u"[S]\r\nA=x\xD800y\r\n"), "S", "A",
     "x\xEF\xBF\xBDy"},
    // U+0D0A holds the bytes of a line feed and a carriage return: no line ends there.
    {"utf16_units_holding_line_end_bytes", Utf16File(u"[Settings]\r\nMin=\u0D0A\u0A0D\r\n"),
     "Settings", "Min", "\xE0\xB4\x8A\xE0\xA8\x8D"},
    {"utf16_odd_last_byte", Utf16File(u"[Settings]\r\nMin=1") + "\x0A", "Settings", "Min", "1"},
    {"utf16_very_long_line_before",
     Utf16File(u"[Settings]\r\n" + std::u16string(1 << 19, u'x') + u"\r\nMin=1\r\n"), "Settings",
     "Min", "1"},
    {"utf16_byte_order_mark_only", "\xFF\xFE", "Settings", "Min", "def"},
    // Without the mark the same bytes are 8-bit text.
    {"utf16_without_mark_is_not_utf16", Utf16Bytes(u"[Settings]\r\nMin=1\r\n"), "Settings", "Min",
     "def"},
    // UTF-16 in big-endian order after its byte-order mark, the same way.
    {"utf16_big_endian", "\xFE\xFF\0[\0S\0]\0\r\0\n\0A\0=\0001"s, "S", "A", "1"},
    {"utf16_big_endian_lf_and_cr_line_ends", Utf16BigEndianFile(u"[A]\nx=1\r[settings]\nMin=1"),
     "Settings", "Min", "1"},
    {"utf16_big_endian_section_line_with_a_comment",
     Utf16BigEndianFile(u"[Settings] ; mine\r\nMin=\"1\"\x1A\r\n"), "Settings", "Min", "1"},
    {"utf16_big_endian_letters_of_any_language",
     Utf16BigEndianFile(u"[\u00C4rger]\r\nK\u00FC=\u8A2D\U0001F600\r\n"), "\xC3\x84rger",
     "K\xC3\xBC", "\xE8\xA8\xAD\xF0\x9F\x98\x80"},
    {"utf16_big_endian_units_holding_line_end_bytes",
     Utf16BigEndianFile(u"[Settings]\r\nMin=\u0D0A\u0A0D\r\n"), "Settings", "Min",
     "\xE0\xB4\x8A\xE0\xA8\x8D"},
    {"utf16_big_endian_byte_order_mark_only", "\xFE\xFF", "Settings", "Min", "def"},
    {"utf16_big_endian_without_mark_is_not_utf16", Utf16BigEndianBytes(u"[Settings]\r\nMin=1\r\n"),
     "Settings", "Min", "def"},
};

void ExpectRead(const ReadCase& c) {
  ScratchDir dir;
  WriteBytes(dir / "vesmo.ini", c.content);
  EXPECT_EQ(ReadProfileString(dir / "vesmo.ini", c.section, c.key, "def"), c.expected);
}

class ReadProfileCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadProfileCases, FindsTheValueOrTheDefault) { ExpectRead(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Profile, ReadProfileCases, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A line longer than the reader holds is passed over, not held: it is taken by its start
// (a header by its last "]" all the same), and a value on it reads as the default. These
// files are made when the test runs: the table above is made for every test.
TEST(ReadProfile, LinesOverTheLimitArePassedOver) {
  const std::string over_limit(platform::kMaxProfileLine + (1 << 20), 'x');
  const ReadCase cases[] = {
      {"line_over_the_limit_before", "[Settings]\r\n;" + over_limit + "\r\nMin=1\r\n", "Settings",
       "Min", "1"},
      {"line_over_the_limit_then_cr_line_ends", "[Settings]\r;" + over_limit + "\rMin=1\r",
       "Settings", "Min", "1"},
      {"header_with_a_comment_over_the_limit", "[Settings] ;" + over_limit + "\r\nMin=1\r\n",
       "Settings", "Min", "1"},
      {"header_whose_name_is_over_the_limit", "[Settings]" + over_limit + "]\r\nMin=1\r\n",
       "Settings", "Min", "def"},
      {"value_at_the_limit_is_read",
       "[Settings]\r\nMin=" + std::string(platform::kMaxProfileLine - 4, 'v') + "\r\n", "Settings",
       "Min", std::string(platform::kMaxProfileLine - 4, 'v')},
      {"value_a_byte_over_the_limit_reads_as_default",
       "[Settings]\r\nMin=" + std::string(platform::kMaxProfileLine - 3, 'v') + "\r\nmin=1\r\n",
       "Settings", "Min", "def"},
      {"value_over_the_limit_reads_as_default", "[Settings]\r\nMin=" + over_limit + "\r\nmin=1\r\n",
       "Settings", "Min", "def"},
      {"utf16_line_over_the_limit_before",
       Utf16File(u"[Settings]\r\n;" + std::u16string(over_limit.size() / 2, u'x') +
                 u"\r\nMin=1\r\n"),
       "Settings", "Min", "1"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRead(c);
  }
}

}  // namespace
