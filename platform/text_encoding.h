#pragma once

#include <string>
#include <string_view>

// The program's text is UTF-8. A settings file saved as "Unicode" holds UTF-16 in
// little-endian byte order instead. Both conversions take any bytes: what cannot be
// converted (a lone surrogate, a byte that is no part of a UTF-8 character) becomes
// U+FFFD, and an odd last byte is no unit at all and is left out.
namespace platform {

// Whether text is valid UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

std::string Utf8FromUtf16Le(std::string_view bytes);
std::string Utf16LeFromUtf8(std::string_view text);

}  // namespace platform
