// The real program on Windows: the windows drawn with the system's own controls, the
// system's services behind them.
#include "app/startup.h"
#include "app/system_services.h"
#include "net/curl_http_client.h"
#include "ui/win32/win32_backend.h"

int main() {
  ui::win32::Win32Backend backend;
  ui::Application app(backend);
  Services services = SystemServices();
  services.make_http_client = [](net::EventPump& pump) {
    return std::make_unique<net::CurlHttpClient>(pump);
  };
  VesmoMain(app, services);
  return 0;
}
