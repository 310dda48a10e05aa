#include "ui/form.h"

#include "ui/application.h"

namespace ui {

Form::Form(Application& app, std::string name)
    : Control(*this, nullptr, std::move(name)), app_(app) {
  SetVisible(false);
}

Form::~Form() = default;

void Form::SetClientHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

void Form::Show() {
  if (Visible()) {
    Notify(Property::Visible);  // already shown: just bring it to the front
  } else {
    SetVisible(true);
  }
}

void Form::Hide() { SetVisible(false); }

void Form::Close() {
  CloseAction action = CloseAction::Hide;
  if (OnClose) OnClose(this, action);
  if (action == CloseAction::None) return;
  if (modal_) {
    modal_result_ = ModalResult::Cancel;
  } else if (this == app_.MainForm()) {
    app_.Terminate();  // the window stays until the main loop has ended
  } else {
    Hide();
  }
}

ModalResult Form::ShowModal() {
  modal_ = true;
  modal_result_ = ModalResult::None;
  app_.BeginModal(*this);
  Show();
  auto end_modal = [this] {
    Hide();
    modal_ = false;
    app_.EndModal(*this);
  };
  try {
    while (modal_result_ == ModalResult::None) app_.WaitAndProcess(std::nullopt);
  } catch (...) {
    end_modal();
    throw;
  }
  end_modal();
  return modal_result_;
}

void Form::UserClose() {
  if (!app_.FormTakesInput(*this)) return;
  app_.Deliver([this] { Close(); });
}

}  // namespace ui
