#include "ui/win32/model_call.h"

#include <exception>
#include <utility>

namespace ui::win32 {
namespace {

std::exception_ptr pending;  // the user-interface thread's only

}  // namespace

void CallModel(const std::function<void()>& call) {
  if (pending) return;  // unwinding already: nothing more runs on the way out
  try {
    call();
  } catch (...) {
    pending = std::current_exception();
  }
}

void RethrowModelError() {
  if (!pending) return;
  std::rethrow_exception(std::exchange(pending, nullptr));
}

}  // namespace ui::win32
