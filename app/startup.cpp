#include "app/startup.h"

#include <exception>

#include "about/unit2.h"
#include "app/unit1.h"

int VesmoMain(ui::Application& app, const Services& services) {
  try {
    app.SetTitle("Vesmo 2.0");
    app.CreateForm<TForm1>(services);
    app.CreateForm<TForm2>(services.open_address);
    app.Run();
  } catch (const ui::LoopAbort&) {
    throw;
  } catch (const std::exception& error) {
    // Building a window failed: say so, then end as on any other way out.
    app.ShowException(error.what());
  }
  app.DestroyForms();
  return 0;
}
