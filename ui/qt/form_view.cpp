#include "ui/qt/form_view.h"

#include <algorithm>
#include <climits>

#include "ui/qt/images.h"
#include "ui/qt/queue.h"

namespace ui::qt {
namespace {

Qt::WindowFlags FrameFlags(BorderStyle style) {
  const Qt::WindowFlags title = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style == BorderStyle::Dialog) return Qt::Dialog | title;
  return Qt::Window | title | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
}

// The window of a form: its client size, its place on the screen, its title.
class WindowView : public ControlView {
 public:
  WindowView(Form& form, FormWindow* window)
      : ControlView(form, window), form_(form), window_(window) {
    window_->setWindowFlags(FrameFlags(form_.border_style));
    window_->setWindowIcon(PictureIcon(form_.icon));
    // The window's frame goes to the form's place; its client area has the form's size.
    window_->move(form_.Left(), form_.Top());
    placed_left_ = form_.Left();
    placed_top_ = form_.Top();
  }

 protected:
  void ApplyBounds() override {
    // A new client size grows or shrinks the window at its bottom and right edges; the
    // window stays where it is unless the form was moved.
    window_->setFixedSize(form_.Width(), form_.Height());
    if (form_.Left() != placed_left_ || form_.Top() != placed_top_) {
      placed_left_ = form_.Left();
      placed_top_ = form_.Top();
      window_->move(placed_left_, placed_top_);
    }
  }

  void ApplyCaption() override { window_->setWindowTitle(QString::fromStdString(form_.Caption())); }

  void ApplyVisible() override {
    // Minimized without a taskbar button, the window is withdrawn: only a tray icon is left.
    if (!form_.Visible() || (form_.Minimized() && !form_.InTaskbar())) {
      window_->hide();
      return;
    }
    if (form_.Minimized()) {
      window_->showMinimized();
      return;
    }
    // Shown again while already visible means: bring it back and to the front.
    if (window_->isMinimized()) {
      window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
  }

  // Minimized, or its taskbar button gone.
  void ApplyWindowState() override { ApplyVisible(); }

 private:
  Form& form_;
  FormWindow* window_;
  int placed_left_ = 0;
  int placed_top_ = 0;
};

}  // namespace

FormView::FormView(Form& form) : form_(form) {
  Form* model = &form_;
  window_ = std::make_unique<FormWindow>(
      [this, model] { Queue(window_.get(), [model] { model->UserClose(); }); },
      [this, model] { Queue(window_.get(), [model] { model->UserMinimize(); }); });
  key_router_ = std::make_unique<KeyRouter>(form_, window_.get());
  window_->installEventFilter(key_router_.get());
  Build();
}

FormView::~FormView() {
  TakeDown();
  qtimers_.clear();
  key_router_.reset();
  window_.reset();
}

void FormView::Build() {
  ControlView& window = *(views_[&form_] = MakeWindowView());
  BuildChildren(form_, window);
  for (const auto& component : form_.Components()) {
    if (auto* timer = dynamic_cast<Timer*>(component.get())) {
      timers_.push_back(timer);
      if (timer->Enabled()) StartTimer(*timer);
    }
    if (auto* tray = dynamic_cast<TrayIcon*>(component.get())) trays_[tray] = MakeTrayView(*tray);
  }
  window.ApplyAll();
}

void FormView::TakeDown() {
  // The icons leave the notification area and the timers stop before the window goes.
  trays_.clear();
  for (Timer* timer : timers_) StopTimer(*timer);
  views_.clear();
}

void FormView::BuildChildren(Control& parent, ControlView& parent_view) {
  // In creation order, so that a later control lies above an earlier one.
  for (Control* child : parent.Children()) {
    ControlView& view = *(views_[child] = MakeControlView(*child, parent_view));
    BuildChildren(*child, view);
    view.ApplyAll();
  }
}

void FormView::Changed(Component& component, Property what) {
  if (const auto view = views_.find(&component); view != views_.end()) {
    if (what == Property::Font) {
      ApplyFontToTree(view->second->Model());
    } else {
      view->second->Apply(what);
    }
    // Whether the focused control can show the focus may have changed.
    if (what == Property::ActiveControl || what == Property::Enabled || what == Property::Visible) {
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

void FormView::ApplyFontToTree(Control& control) {
  views_.at(&control)->Apply(Property::Font);
  for (Control* child : control.Children()) {
    if (!child->OwnFont()) ApplyFontToTree(*child);
  }
}

void FormView::ShowFocus() {
  ControlView* target = views_.at(&form_).get();
  if (Control* active = form_.ActiveControl()) {
    const auto view = views_.find(active);
    if (view != views_.end() && active->Showing() && active->EffectivelyEnabled()) {
      target = view->second.get();
    }
  }
  FocusOn(*target);
}

std::unique_ptr<ControlView> FormView::MakeWindowView() {
  return std::make_unique<WindowView>(form_, window_.get());
}

std::unique_ptr<ControlView> FormView::MakeControlView(Control& control, ControlView& parent) {
  auto view = ui::qt::MakeControlView(control, parent.Widget());
  view->Widget()->installEventFilter(key_router_.get());
  return view;
}

std::unique_ptr<TrayView> FormView::MakeTrayView(TrayIcon& tray) {
  return std::make_unique<TrayView>(tray);
}

void FormView::StartTimer(Timer& timer) {
  std::unique_ptr<QTimer>& qtimer = qtimers_[&timer];
  if (!qtimer) {
    qtimer = std::make_unique<QTimer>();
    QTimer* raw = qtimer.get();
    Timer* model = &timer;
    // The tick runs from the event loop like any other event, so that its handler may
    // pump messages; ticks keep coming meanwhile.
    QObject::connect(raw, &QTimer::timeout, raw, [raw, model] {
      Queue(raw, [raw, model] {
        if (raw->isActive()) model->Tick();  // not when stopped since
      });
    });
  }
  const std::uint32_t interval = std::clamp<std::uint32_t>(timer.Interval(), 1, INT32_MAX);
  qtimer->start(static_cast<int>(interval));  // a fresh interval from now
}

void FormView::StopTimer(Timer& timer) {
  if (const auto found = qtimers_.find(&timer); found != qtimers_.end()) found->second->stop();
}

void FormView::FocusOn(ControlView& target) {
  if (QApplication::focusWidget() != target.Widget())
    target.Widget()->setFocus(Qt::OtherFocusReason);
}

}  // namespace ui::qt
