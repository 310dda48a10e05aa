// The real program on Linux: the windows drawn by Qt, the system's services behind them.
#include "app/system_services.h"
#include "ui/qt/end_request.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/window_system.h"

int main(int argc, char** argv) {
  // First of all: a termination signal must end the program whatever fails after this.
  ui::qt::CatchEndingSignals();
  ui::qt::MakeToolkitCommandLine(argc, argv);
  ui::qt::QtBackend backend(argc, argv);
  return RunWithSystemServices(backend);
}
