/*
 * Builds the About window in code and connects its buttons. The constructor stores the callback it
 * is given, creates the controls and binds each button to a handler; two handlers pass a fixed
 * address to that callback and the third closes the window. The global pointer to the form is set
 * on construction and cleared on destruction.
 */
#include "about/unit2.h"

#include "about/version.h"

// TForm1's About button calls ShowModal through this pointer without a null test, so the form must
// exist before that button can be pressed.
TForm2* Form2 = nullptr;

namespace {

// Returns the control with its own type, so that one expression can create it, place it and assign
// it to a typed member.
template <class T>
T* Place(T* control, int left, int top, int width, int height, const std::string& caption) {
  control->SetBounds(left, top, width, height);
  control->SetCaption(caption);
  return control;
}

ui::Label* WrappedLabel(ui::Label* label) {
  label->word_wrap = true;
  return label;
}

}  // namespace

TForm2::TForm2(ui::Application& app, OpenAddress open_address)
    : ui::Form(app, "Form2"), open_address_(std::move(open_address)) {
  Form2 = this;
  SetCaption("Vesmo 2.0 About");
  border_style = ui::BorderStyle::Dialog;
  SetBounds(410, 269, 380, 341);
  SetColor(ui::colors::Teal);
  SetFont(ui::Font{"MS Sans Serif", 11});

  Label1 = Place(Make<ui::Label>(this, "Label1"), 24, 16, 40, 13, "Vesmo " VESMO_VERSION);
  Label2 = WrappedLabel(Place(Make<ui::Label>(this, "Label2"), 24, 40, 315, 26, " "));
  Label3 = WrappedLabel(Place(Make<ui::Label>(this, "Label3"), 24, 72, 311, 39, ""));
  Label4 =
      Place(Make<ui::Label>(this, "Label4"), 24, 136, 149, 13, "Written by the Vesmo author, 2001");
  Label5 = WrappedLabel(
      Place(Make<ui::Label>(this, "Label5"), 24, 160, 308, 26,
            "Visit my website for more information, updates and other freeware programs."));
  Label6 = Place(Make<ui::Label>(this, "Label6"), 24, 192, 268, 13,
                 "Please send me bug reports, comments, suggestions etc.");
  Label7 = Place(Make<ui::Label>(this, "Label7"), 24, 224, 121, 13, "Thanks for your attention.");

  Button1 = Place(Make<ui::Button>(this, "Button1"), 24, 256, 57, 17, "E-mail");
  Button2 = Place(Make<ui::Button>(this, "Button2"), 24, 280, 57, 17, "Website");
  Button3 = Place(Make<ui::Button>(this, "Button3"), 24, 312, 81, 17, "Close Window");
  int tab_order = 0;
  // The order of this list is the Tab order: the buttons get 0, 1 and 2, which leaves 3 for Panel1
  // below.
  for (ui::Button* button : {Button1, Button2, Button3}) {
    button->SetTabOrder(tab_order++);
    button->SetTabStop(true);
  }

  Panel1 = Place(Make<ui::Panel>(this, "Panel1"), 128, 264, 241, 57, "");
  Panel1->raised_bevel = false;
  Panel1->SetColor(ui::colors::Teal);
  Panel1->SetTabOrder(tab_order);
  // The parent is Panel1, so 8, 8 counts from the panel's corner, which is 136, 272 on the form.
  Label8 = WrappedLabel(Place(Make<ui::Label>(Panel1, "Label8"), 8, 8, 210, 39,
                              "Thanks to #dialup and #vesmo on IRCnet, to all the beta "
                              "testers, and to Ada, Ben, Cleo, Dirk, Eva and Finn."));

  Button1->OnClick = [this](ui::Object* s) { Button1Click(s); };
  Button2->OnClick = [this](ui::Object* s) { Button2Click(s); };
  Button3->OnClick = [this](ui::Object* s) { Button3Click(s); };
}

TForm2::~TForm2() {
  // If a second form has been created since, the pointer is already that one's and must survive
  // the end of this one.
  if (Form2 == this) Form2 = nullptr;
}

// The outcome is not ours to report: without a mail program nothing happens.
void TForm2::Button1Click(ui::Object* /*Sender*/) { open_address_(kMailAddress); }

void TForm2::Button2Click(ui::Object* /*Sender*/) { open_address_(kWebAddress); }

// The form object must outlive this call, because the About button shows the same object again
// next time.
void TForm2::Button3Click(ui::Object* /*Sender*/) { Close(); }
