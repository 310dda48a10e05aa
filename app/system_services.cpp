/*
 * Fills a Services record with lambdas that forward to the platform functions and the libcurl
 * client, none of which runs until the program calls it, and then starts the program on that
 * record with the caller's backend.
 */
#include "app/system_services.h"

#include "app/startup.h"
#include "net/curl_http_client.h"
#include "platform/autostart.h"
#include "platform/connection_state.h"
#include "platform/module_path.h"
#include "platform/settings_place.h"
#include "platform/shell.h"
#include "ui/application.h"

namespace {

Services SystemServices() {
  Services services;
  services.make_http_client = [](net::EventPump& pump) {
    return std::make_unique<net::CurlHttpClient>(pump);
  };
  services.settings_directory = [] { return platform::SettingsDirectory(); };
  services.prepare_settings_directory = [](const std::string& directory) {
    return platform::PrepareSettingsDirectory(directory);
  };
  services.module_file_name = [] { return platform::ModuleFileName(); };
  services.set_autostart_value = [](const std::string& name, const std::string& program) {
    platform::SetLogonAutostartValue(name, program);
  };
  services.open_address = [](const std::string& address) { platform::OpenAddress(address); };
  services.connection_state = [](std::uint32_t& flags) {
    return platform::GetConnectedState(flags);
  };
  return services;
}

}  // namespace

int RunWithSystemServices(ui::Backend& backend) {
  // Being a local, the application is destroyed on return, while the caller's backend still
  // exists. The record may go as well, since TForm1 keeps its own copy.
  ui::Application app(backend);
  const Services services = SystemServices();
  return VesmoMain(app, services);
}
