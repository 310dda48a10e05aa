#pragma once

#include <string>
#include <string_view>

// The program's text is UTF-8. A settings file saved as "Unicode" holds UTF-16 in
// little-endian byte order instead, one saved as "Unicode big endian" in big-endian order.
// Both conversions take any bytes: what cannot be converted (a lone surrogate, a byte that
// is no part of a UTF-8 character) becomes U+FFFD, and an odd last byte is no unit at all
// and is left out.
namespace platform {

// Whether text is valid UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The order of the two bytes of each UTF-16 code unit.
enum class ByteOrder { kLittleEndian, kBigEndian };

std::string Utf8FromUtf16(std::string_view bytes, ByteOrder order);
std::string Utf16FromUtf8(std::string_view text, ByteOrder order);

}  // namespace platform
