/*
 * Keeps a tree of backend views in step with one form. Build fills three stores: views for the
 * form and its controls, the list of timers, and the tray views. Changed looks a component up in
 * them to route its change. Views and timers are handled through pure virtual functions, so Build
 * and TakeDown have to run while the backend's part of the object exists, not from this class's
 * constructor or destructor.
 */
#include "ui/form_view_base.h"

#include "ui/controls.h"
#include "ui/form.h"
#include "ui/tray_icon.h"

namespace ui {

void FormViewBase::Build(std::unique_ptr<ControlViewBase> window_view) {
  try {
    ControlViewBase& window = *(views_[&form_] = std::move(window_view));
    BuildChildren(form_, window);
    for (const auto& component : form_.Components()) {
      if (auto* timer = dynamic_cast<Timer*>(component.get())) {
        timers_.push_back(timer);
        // Listed before it starts, so that TakeDown stops it if a later step throws. Disabled
        // timers are listed too, so StopTimer also receives timers that were never started.
        if (timer->Enabled()) StartTimer(*timer);
      }
      if (auto* tray = dynamic_cast<TrayIcon*>(component.get())) {
        trays_[tray] = MakeTrayView(*tray);
      }
    }
    window.ApplyAll();
  } catch (...) {
    TakeDown();
    throw;
  }
}

void FormViewBase::TakeDown() {
  // The icons leave the notification area and the timers stop before the window goes.
  trays_.clear();
  for (Timer* timer : timers_) StopTimer(*timer);
  timers_.clear();
  views_.clear();
}

void FormViewBase::BuildChildren(Control& parent, ControlViewBase& parent_view) {
  // In creation order, so that a later control lies above an earlier one.
  for (Control* child : parent.Children()) {
    ControlViewBase& view = *(views_[child] = MakeControlView(*child, parent_view));
    BuildChildren(*child, view);
    view.ApplyAll();
  }
}

void FormViewBase::Changed(Component& component, Property what) {
  if (const auto view = views_.find(&component); view != views_.end()) {
    if (what == Property::Font) {
      // The cast holds because only the form and its controls are keys of views_.
      ApplyFontToTree(static_cast<Control&>(component));
    } else {
      view->second->Apply(what);
    }
    // Whether the focused control can show the focus may have changed.
    if (what == Property::ActiveControl || what == Property::Enabled || what == Property::Visible) {
      // Disabling the focused button moves the focus to the window's view; enabling it again
      // brings the focus back, as the model still names it active.
      ShowFocus();
    }
    return;
  }
  if (auto* timer = dynamic_cast<Timer*>(&component)) {
    if (what != Property::TimerState) return;
    if (timer->Enabled()) {
      StartTimer(*timer);
    } else {
      StopTimer(*timer);
    }
    return;
  }
  if (const auto tray = trays_.find(&component); tray != trays_.end()) {
    if (what == Property::IconIndex) tray->second->ShowPicture();
  }
}

void FormViewBase::ApplyFontToTree(Control& control) {
  views_.at(&control)->Apply(Property::Font);
  for (Control* child : control.Children()) {
    // A child with its own font is skipped together with everything inside it.
    if (!child->OwnFont()) ApplyFontToTree(*child);
  }
}

void FormViewBase::ShowFocus() {
  ControlViewBase* target = ViewOf(form_);
  if (!target) return;  // not built, or taken down
  if (Control* active = form_.ActiveControl()) {
    ControlViewBase* view = ViewOf(*active);
    if (view && active->Showing() && active->EffectivelyEnabled()) target = view;
  }
  target->TakeFocus();
}

void FormViewBase::ReapplyControls() {
  for (const auto& [component, view] : views_) {
    if (component != &form_) view->ApplyAll();
  }
}

ControlViewBase* FormViewBase::ViewOf(const Control& control) const {
  const auto found = views_.find(&control);
  return found != views_.end() ? found->second.get() : nullptr;
}

}  // namespace ui
