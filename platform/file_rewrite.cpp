#include "platform/file_rewrite.h"

#include <new>

#include "platform/file_rewrite_system.h"

namespace platform {

bool RewriteFile(const std::string& path,
                 const std::function<std::optional<Splice>(int fd)>& plan) {
  try {
    return RewriteFileUnguarded(path, plan);
  } catch (const std::bad_alloc&) {
    // Out of memory is a write that cannot be carried out, like any other.
    return false;
  }
}

bool WriteWholeFile(const std::string& path, std::string_view content) {
  return RewriteFile(path, [content](int) {
    return Splice{0, Splice::kToEnd, std::string(content)};
  });
}

}  // namespace platform
