#pragma once

#include <string>
#include <string_view>

// The bytes of text stored as UTF-16 in little-endian order; Utf16File puts the byte-order
// mark ahead of them, as a settings file saved as "Unicode" has it.
inline std::string Utf16Bytes(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

inline std::string Utf16File(std::u16string_view text) { return "\xFF\xFE" + Utf16Bytes(text); }

// The same in big-endian order, as a file saved as "Unicode big endian" has it.
inline std::string Utf16BigEndianBytes(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

inline std::string Utf16BigEndianFile(std::u16string_view text) {
  return "\xFE\xFF" + Utf16BigEndianBytes(text);
}
