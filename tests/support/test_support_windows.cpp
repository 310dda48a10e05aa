#include <windows.h>

#include <stdexcept>

#include "tests/support/test_support.h"

namespace test_support {

ScratchDir::ScratchDir() {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("vesmo-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                       std::to_string(GetTickCount64() + attempt));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = Utf8FromPath(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch folder");
}

}  // namespace test_support
