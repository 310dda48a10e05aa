/*
 * Converts text between UTF-8 and UTF-16 in either byte order, one character at a time. Both
 * directions go through a code point: NextUtf8 or a joined surrogate pair yields it, and
 * AppendUtf16 or AppendUtf8 writes it out. Malformed input never stops a conversion, since a bad
 * byte or lone surrogate becomes U+FFFD and the loop moves on. The validity check uses the same
 * decoder, so it accepts just the text that NextUtf8 reads without a failure.
 */
#include "platform/profile/text_encoding.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendUtf16(std::string& out, char32_t code, ByteOrder order) {
  const auto unit = [&out, order](char32_t u) {
    const char low = static_cast<char>(u & 0xFF);
    const char high = static_cast<char>(u >> 8);
    out += order == ByteOrder::kLittleEndian ? low : high;
    out += order == ByteOrder::kLittleEndian ? high : low;
  };
  if (code < 0x10000) {
    unit(code);
  } else {
    // Leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, giving 0xD83D and then 0xDE00.
    code -= 0x10000;
    unit(0xD800 | (code >> 10));
    unit(0xDC00 | (code & 0x3FF));
  }
}

// The character starting at text[i], and its length in bytes; U+FFFD and one byte when
// the bytes there are no valid UTF-8 character.
char32_t NextUtf8(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char first = byte(i);
  length = 1;
  if (first < 0x80) return first;
  std::size_t size = 0;
  char32_t code = 0;
  char32_t smallest = 0;  // shorter forms of the same character are not allowed
  if ((first & 0xE0) == 0xC0) {
    size = 2, code = first & 0x1F, smallest = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    size = 3, code = first & 0x0F, smallest = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    size = 4, code = first & 0x07, smallest = 0x10000;
  } else {
    return kReplacement;
  }
  // Checked before the loop, which would otherwise read past the end of a character cut short.
  if (i + size > text.size()) return kReplacement;
  for (std::size_t k = 1; k < size; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return kReplacement;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // The bytes C0 80 have the right shape but give 0, below 0x80, so they are refused.
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return kReplacement;
  }
  // Set only on success: after a failure the caller steps one byte and tries again there, so E2 82
  // 41 yields U+FFFD twice, then A.
  length = size;
  return code;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    // A U+FFFD really present in the text takes three bytes, so only length 1 marks a failure.
    if (NextUtf8(text, i, length) == kReplacement && length == 1) return false;
    i += length;
  }
  return true;
}

std::string Utf8FromUtf16(std::string_view bytes, ByteOrder order) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t low = order == ByteOrder::kLittleEndian ? 0 : 1;
  const auto unit_at = [&bytes, low](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[i + low]) |
                                 (static_cast<unsigned char>(bytes[i + 1 - low]) << 8));
  };
  for (std::size_t i = 0; i + 2 <= bytes.size(); i += 2) {
    const char32_t unit = unit_at(i);
    // A high surrogate without a low one after it is replaced alone; the next unit is then read
    // afresh.
    if (IsHighSurrogate(unit) && i + 4 <= bytes.size() && IsLowSurrogate(unit_at(i + 2))) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(i + 2) - 0xDC00));
      i += 2;
    } else {
      AppendUtf8(out, IsHighSurrogate(unit) || IsLowSurrogate(unit) ? kReplacement : unit);
    }
  }
  return out;
}

std::string Utf16FromUtf8(std::string_view text, ByteOrder order) {
  std::string out;
  // Enough for any input: no byte of UTF-8 yields more than two bytes of UTF-16.
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    AppendUtf16(out, NextUtf8(text, i, length), order);
    i += length;
  }
  return out;
}

}  // namespace platform
