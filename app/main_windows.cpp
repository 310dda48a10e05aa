// The real program on Windows: the windows drawn with the system's own controls, the
// system's services behind them.
#include "app/system_services.h"
#include "ui/win32/win32_backend.h"

int main() {
  ui::win32::Win32Backend backend;
  return RunWithSystemServices(backend);
}
