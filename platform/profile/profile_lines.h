#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/profile/text_encoding.h"

// The lines of a settings file, read through a buffer that holds at most one line of
// kMaxProfileLine bytes and one chunk, however long the file and its lines are.
namespace platform {

// Lines longer than this are not held in memory whole: such a line is taken by its first
// kMaxProfileLine bytes, a value on it reads as the default, and a write copies it
// through unchanged, or replaces it whole when it is the key's line.
inline constexpr std::size_t kMaxProfileLine = 4 * 1024 * 1024;

}  // namespace platform

namespace platform::profile {

// One line of the file: where it starts, where its line end starts and where the next line
// starts (byte offsets in the file), and its text without the line end, valid until the
// next line is read. The text of a UTF-16 file's line comes as UTF-8.
//
// A line whose text is longer than kMaxProfileLine bytes is cut: its text is then its
// first kMaxProfileLine bytes only, the rest having been passed over unread but for its
// closing brackets.
struct Line {
  std::uint64_t begin = 0;
  std::uint64_t text_end = 0;
  std::uint64_t end = 0;
  std::string_view text;
  bool cut = false;
  bool bracket_after_cut = false;  // a "]" in the part passed over
};

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line; false at the end of the file, and when the file cannot be read on
  // (Failed() then).
  bool Next(Line& line);

  bool Failed() const { return failed_; }
  // Once Next() has returned false without failing: where the file's text ends (before an
  // odd last byte of a UTF-16 file), and whether its last line lacks a line end.
  std::uint64_t TextEnd() const { return offset_ + scanned_; }
  bool LastLineUnended() const { return last_line_unended_; }
  // Text as the file stores it.
  std::string Encode(std::string_view text) const;

 private:
  void ReadByteOrderMark();
  char32_t UnitAt(std::size_t i) const;
  std::size_t FindLineBreak(std::size_t from) const;
  void StartCut();
  void PassOver(std::size_t to);
  void Take(Line& line, std::size_t text_end, std::size_t end);
  bool Fill();

  int fd_;
  std::string buffer_;
  std::string decoded_;   // the text of the last UTF-16 line
  std::size_t unit_ = 1;  // bytes per code unit: 2 in a UTF-16 file
  ByteOrder order_ = ByteOrder::kLittleEndian;
  std::size_t pos_ = 0;       // start of the line in buffer_, or of its part not yet passed over
  std::size_t scanned_ = 0;   // no line end in buffer_ from pos_ up to here
  std::uint64_t offset_ = 0;  // file offset of buffer_[0]
  // The line being cut: where it starts in the file, the part held, and whether a "]"
  // was passed over.
  bool cutting_ = false;
  std::uint64_t cut_begin_ = 0;
  std::string held_;
  bool bracket_after_cut_ = false;
  bool last_line_unended_ = false;
  bool started_ = false;
  bool eof_ = false;
  bool failed_ = false;
};

}  // namespace platform::profile
