#include "platform/profile/profile_lines.h"

#include <unistd.h>

#include <cerrno>

namespace platform::profile {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

bool LineReader::Next(Line& line) {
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
        if (pos_ == scanned_ && !cutting_) return false;
        Take(line, scanned_, scanned_);
        return true;
      }
    }
    // A line longer than we hold: keep its start, pass over the rest as it comes.
    if (!cutting_ && scanned_ - pos_ > kMaxProfileLine) StartCut();
    if (cutting_) PassOver(scanned_);
    if (!Fill() && failed_) return false;
  }
}

std::string LineReader::Encode(std::string_view text) const {
  return unit_ == 2 ? Utf16FromUtf8(text, order_) : std::string(text);
}

// A byte-order mark is no part of the first line's text; a UTF-16 one says how the rest
// is stored.
void LineReader::ReadByteOrderMark() {
  while (buffer_.size() < kUtf8Mark.size() && Fill()) {
  }
  const std::string_view start(buffer_);
  if (start.starts_with(kUtf8Mark)) {
    pos_ = scanned_ = kUtf8Mark.size();
  } else if (start.starts_with(kUtf16LittleEndianMark) || start.starts_with(kUtf16BigEndianMark)) {
    pos_ = scanned_ = 2;
    unit_ = 2;
    order_ =
        start.starts_with(kUtf16BigEndianMark) ? ByteOrder::kBigEndian : ByteOrder::kLittleEndian;
  }
}

// The code unit at i, which must be whole in the buffer.
char32_t LineReader::UnitAt(std::size_t i) const {
  const auto byte = [this](std::size_t k) { return static_cast<unsigned char>(buffer_[k]); };
  if (unit_ == 1) return byte(i);
  return order_ == ByteOrder::kLittleEndian ? byte(i) | (byte(i + 1) << 8)
                                            : (byte(i) << 8) | byte(i + 1);
}

// The first CR or LF unit at or after from, which is a unit's start.
std::size_t LineReader::FindLineBreak(std::size_t from) const {
  if (unit_ == 1) return buffer_.find_first_of("\r\n", from);
  for (std::size_t i = from; i + 2 <= buffer_.size(); i += 2) {
    if (UnitAt(i) == '\r' || UnitAt(i) == '\n') return i;
  }
  return std::string::npos;
}

// Holds the first kMaxProfileLine bytes of the line that starts at pos_; what follows is
// passed over from here on.
void LineReader::StartCut() {
  cutting_ = true;
  cut_begin_ = offset_ + pos_;
  const std::size_t held = kMaxProfileLine / unit_ * unit_;
  held_.assign(buffer_, pos_, held);
  pos_ += held;
}

// Passes over the line's text from pos_ up to to, noting a closing bracket.
void LineReader::PassOver(std::size_t to) {
  const std::string_view passed = std::string_view(buffer_).substr(pos_, to - pos_);
  if (unit_ == 1) {
    bracket_after_cut_ = bracket_after_cut_ || passed.find(']') != std::string_view::npos;
  }
  for (std::size_t i = pos_; unit_ == 2 && i + 2 <= to && !bracket_after_cut_; i += 2) {
    bracket_after_cut_ = UnitAt(i) == ']';
  }
  pos_ = to;
}

void LineReader::Take(Line& line, std::size_t text_end, std::size_t end) {
  if (!cutting_ && text_end - pos_ > kMaxProfileLine) StartCut();
  std::string_view raw;
  if (cutting_) {
    PassOver(text_end);
    line.begin = cut_begin_;
    raw = held_;
  } else {
    line.begin = offset_ + pos_;
    raw = std::string_view(buffer_).substr(pos_, text_end - pos_);
  }
  line.text_end = offset_ + text_end;
  line.end = offset_ + end;
  line.cut = cutting_;
  line.bracket_after_cut = bracket_after_cut_;
  if (unit_ == 2) {
    decoded_ = Utf8FromUtf16(raw, order_);
    line.text = decoded_;
  } else {
    line.text = raw;
  }
  last_line_unended_ = end == text_end;
  pos_ = scanned_ = end;
  cutting_ = bracket_after_cut_ = false;
}

// Drops what has been taken or passed over and reads one more chunk; false at the end of
// the file or on an error.
bool LineReader::Fill() {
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

}  // namespace platform::profile
