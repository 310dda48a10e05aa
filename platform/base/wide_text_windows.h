#pragma once

#include <optional>
#include <string>
#include <string_view>

// The program's strings are 8-bit UTF-8; the system's are UTF-16. Every crossing between
// the two goes through here.
namespace platform {

// The UTF-16 form of text, or nothing when text is no valid UTF-8 (such a name cannot
// stand for any file, key or address of the system).
std::optional<std::wstring> WideFromUtf8(std::string_view text);

// The UTF-8 form of a system string; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace platform
