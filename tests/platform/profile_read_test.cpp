#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/profile.h"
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
    {"nul_byte_in_value", "[Settings]\r\nMin=1\0002\r\n"s, "Settings", "Min", "1\0002"s},
    {"high_bytes", "[\xC4rger]\r\nK\xFC=\xFF\xFE\r\n[Settings]\r\nMin=\xE4\r\n", "Settings", "Min",
     "\xE4"},
    {"high_bytes_in_names_match_exactly", "[\xC4rger]\r\nK\xFC=1\r\n", "\xC4rger", "K\xFC", "1"},
    {"very_long_line_before", "[Settings]\r\n" + std::string(1 << 20, 'x') + "\r\nMin=1\r\n",
     "Settings", "Min", "1"},
    {"very_long_value", "[Settings]\r\nMin=" + std::string(1 << 20, 'v') + "\r\n", "Settings",
     "Min", std::string(1 << 20, 'v')},
};

class ReadProfileCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadProfileCases, FindsTheValueOrTheDefault) {
  const ReadCase& c = GetParam();
  ScratchDir dir;
  WriteBytes(dir / "vesmo.ini", c.content);
  EXPECT_EQ(ReadProfileString(dir / "vesmo.ini", c.section, c.key, "def"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Profile, ReadProfileCases, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
