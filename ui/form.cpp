#include "ui/form.h"

#include <algorithm>

#include "ui/controls.h"

namespace ui {

Form::Form(ComponentHost& host, std::string name)
    : Control(*this, nullptr, std::move(name)), host_(host) {
  SetVisible(false);
}

Form::~Form() = default;

void Form::SetClientHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

void Form::Show() {
  host_.RealiseForShowing(*this);
  if (Visible()) {
    Notify(Property::Visible);  // already shown: just bring it to the front
  } else {
    SetVisible(true);
  }
  // The first time a window is shown, the focus goes to its first tab stop.
  if (!active_control_) FocusNext(false);
}

void Form::Hide() { SetVisible(false); }

void Form::Close() {
  CloseAction action = CloseAction::Hide;
  if (OnClose) OnClose(this, action);
  if (action == CloseAction::None) return;
  if (modal_) {
    modal_result_ = ModalResult::Cancel;
  } else if (this == host_.MainForm()) {
    host_.Terminate();  // the window stays until the main loop has ended
  } else {
    Hide();
  }
}

ModalResult Form::ShowModal() {
  // Realised first, so that the backend has the window when its modal display begins.
  host_.RealiseForShowing(*this);
  modal_ = true;
  modal_result_ = ModalResult::None;
  host_.BeginModal(*this);
  Show();
  auto end_modal = [this] {
    Hide();
    modal_ = false;
    host_.EndModal(*this);
  };
  try {
    while (modal_result_ == ModalResult::None) host_.WaitAndProcess(std::nullopt, {});
  } catch (...) {
    end_modal();
    throw;
  }
  end_modal();
  return modal_result_;
}

void Form::UserClose() {
  if (!host_.FormTakesInput(*this)) return;
  host_.Deliver([this] { Close(); });
}

void Form::SetWindowState(bool minimized, bool in_taskbar) {
  if (minimized == minimized_ && in_taskbar == in_taskbar_) return;
  minimized_ = minimized;
  in_taskbar_ = in_taskbar;
  Notify(Property::WindowState);
}

// Minimizing the main window minimizes the program, which its tray icons watch.
void Form::UserMinimize() {
  if (minimized_) return;
  host_.Deliver([this] {
    SetWindowState(true, in_taskbar_);
    if (this == host_.MainForm()) host_.Minimized();
  });
}

}  // namespace ui

namespace ui {
namespace {

void CollectTabOrder(const Control& parent, std::vector<Control*>& out) {
  std::vector<Control*> children = parent.Children();
  std::stable_sort(children.begin(), children.end(), [](const Control* a, const Control* b) {
    const bool a_has = a->TabOrder() >= 0, b_has = b->TabOrder() >= 0;
    if (a_has != b_has) return a_has;
    return a->TabOrder() < b->TabOrder();
  });
  for (Control* child : children) {
    out.push_back(child);
    CollectTabOrder(*child, out);
  }
}

// Steps from current through order (forward or backward, wrapping round) to the first
// control that fits; current itself is reached last. The first or last control is the
// first step when current is not in order.
template <class Fits>
Control* Step(const std::vector<Control*>& order, const Control* current, bool backward,
              Fits fits) {
  const auto count = static_cast<std::ptrdiff_t>(order.size());
  const auto found = std::find(order.begin(), order.end(), current);
  std::ptrdiff_t index = found != order.end() ? found - order.begin() : backward ? count : -1;
  for (std::ptrdiff_t step = 0; step < count; ++step) {
    index = (index + (backward ? count - 1 : 1)) % count;
    Control* control = order[static_cast<std::size_t>(index)];
    if (fits(*control)) return control;
  }
  return nullptr;
}

}  // namespace

void Form::SetActiveControl(Control* control) {
  if (control == active_control_) return;
  active_control_ = control;
  Notify(Property::ActiveControl);
}

std::vector<Control*> Form::TabOrderList() const {
  std::vector<Control*> order;
  CollectTabOrder(*this, order);
  return order;
}

void Form::FocusNext(bool backward) {
  Control* next = Step(TabOrderList(), active_control_, backward, [](const Control& control) {
    return control.TabStop() && control.CanFocus();
  });
  if (next) SetActiveControl(next);
}

void Form::MoveWithinRadioGroup(bool backward) {
  Control* current = active_control_;
  Control* next = Step(TabOrderList(), current, backward, [current](const Control& control) {
    return control.Parent() == current->Parent() && control.Kind() == ControlKind::RadioButton &&
           control.CanFocus();
  });
  if (!next || next == current) return;
  SetActiveControl(next);
  next->UserClick();  // reaching a radio button checks it, as a click would
}

void Form::UserKey(Key key) {
  if (!host_.FormTakesInput(*this)) return;
  switch (key) {
    case Key::Tab:
    case Key::BackTab:
      FocusNext(key == Key::BackTab);
      return;
    case Key::Left:
    case Key::Right:
    case Key::Up:
    case Key::Down:
      // Only a radio group uses the arrows; a disabled group takes none.
      if (active_control_ && active_control_->Kind() == ControlKind::RadioButton &&
          active_control_->CanFocus()) {
        MoveWithinRadioGroup(key == Key::Left || key == Key::Up);
      }
      return;
    case Key::Space:
      if (active_control_) active_control_->UserClick();
      return;
    case Key::Enter:
      if (active_control_ && active_control_->Kind() == ControlKind::Button) {
        active_control_->UserClick();
      }
      return;
  }
}

}  // namespace ui
