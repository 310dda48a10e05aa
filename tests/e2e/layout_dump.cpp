// Prints the controls of both windows as the model places them, for the end-to-end
// scenarios, which click and read controls by name. One line a control, fields split by
// tabs:
//
//   NAME  COMPONENT  WINDOW  KIND  LEFT TOP WIDTH HEIGHT  CAPTION
//
// NAME is the caption up to its first run of spaces (the radio buttons pad their captions
// to line up the intervals), COMPONENT the control's name in its window, WINDOW the
// window's caption, and the box is in the window's client area at 96 DPI, its parents'
// places added up. Controls without a caption (panels, the bevel) are left out.
#include <iostream>
#include <memory>
#include <string>

#include "about/unit2.h"
#include "app/unit1.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/sim/sim_backend.h"

namespace {

// What the scenarios call a control's kind; a kind left out here fails the build.
std::string KindOf(const ui::Control& control) {
  switch (control.Kind()) {
    case ui::ControlKind::RadioButton:
      return "radio button";
    case ui::ControlKind::CheckBox:
      return "check box";
    case ui::ControlKind::Button:
      return "button";
    case ui::ControlKind::Label:
      return "label";
    case ui::ControlKind::GroupBox:
      return "group box";
    case ui::ControlKind::Panel:
      return "panel";
    case ui::ControlKind::Bevel:
      return "bevel";
    case ui::ControlKind::Form:
      return "form";
  }
  return "control";
}

std::string NameOf(const std::string& caption) {
  const auto begin = caption.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return caption.substr(begin, caption.find("  ", begin) - begin);
}

void PrintControls(const ui::Form& form) {
  for (const auto& component : form.Components()) {
    const auto* control = dynamic_cast<const ui::Control*>(component.get());
    if (control == nullptr) continue;  // a timer, a menu, the tray icon
    const std::string name = NameOf(control->Caption());
    if (name.empty()) continue;
    int left = 0, top = 0;
    for (const ui::Control* c = control; c != &form; c = c->Parent()) {
      left += c->Left();
      top += c->Top();
    }
    std::cout << name << '\t' << control->Name() << '\t' << form.Caption() << '\t'
              << KindOf(*control) << '\t' << left << ' ' << top << ' ' << control->Width() << ' '
              << control->Height() << '\t' << control->Caption() << '\n';
  }
}

}  // namespace

int main() {
  ui::sim::SimBackend sim;
  ui::Application app(sim);
  Services services;
  services.make_http_client = [](net::EventPump&) { return std::unique_ptr<net::HttpClient>(); };
  const TForm1 main_window(app, services);
  const TForm2 about(app, [](const std::string&) {});
  PrintControls(main_window);
  PrintControls(about);
  return 0;
}
