#pragma once

#include <string>
#include <string_view>

#include "platform/base/file_reach_linux.h"
#include "platform/profile/file_rewrite.h"

// On Linux every read and rewrite of file_rewrite.h reaches its file by ProcessReachRule
// (platform/base/file_reach_linux.h). A file that others' files lie beside asks for more.
namespace platform {

// Makes content the whole content of the file at path, reached by rule, always as a new
// file that takes the old one's place: an existing file is never written into and its
// permissions never change. False when the path is refused or the write cannot be
// carried out.
bool WriteNewWholeFile(const std::string& path, std::string_view content, Readers readers,
                       const ReachRule& rule);

}  // namespace platform
