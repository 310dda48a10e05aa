#include "ui/qt/form_view.h"

#include <QKeyEvent>
#include <algorithm>
#include <climits>
#include <optional>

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

 private:
  Form& form_;
  FormWindow* window_;
  int placed_left_ = 0;
  int placed_top_ = 0;
};

// The keys the model handles, or none for a key that stays with the widget.
std::optional<Key> ModelKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  switch (event.key()) {
    case Qt::Key_Tab:
      if (modifiers == Qt::NoModifier) return Key::Tab;
      if (modifiers == Qt::ShiftModifier) return Key::BackTab;
      return std::nullopt;
    case Qt::Key_Backtab:
      if (modifiers == Qt::ShiftModifier || modifiers == Qt::NoModifier) return Key::BackTab;
      return std::nullopt;
    default:
      break;
  }
  if (modifiers != Qt::NoModifier) return std::nullopt;
  switch (event.key()) {
    case Qt::Key_Left:
      return Key::Left;
    case Qt::Key_Right:
      return Key::Right;
    case Qt::Key_Up:
      return Key::Up;
    case Qt::Key_Down:
      return Key::Down;
    case Qt::Key_Space:
      return Key::Space;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Key::Enter;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Takes the keys the model handles away from the widgets (their own focus moves, arrow
// handling and presses) and hands them to the form.
class FormView::KeyRouter : public QObject {
 public:
  KeyRouter(Form& form, QWidget* window) : form_(form), window_(window) {}

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const auto& key_event = *static_cast<QKeyEvent*>(event);
    const std::optional<Key> key = ModelKey(key_event);
    if (!key) return false;
    const bool repeats = *key != Key::Space && *key != Key::Enter;  // a press, not a hold
    if (event->type() == QEvent::KeyPress && (repeats || !key_event.isAutoRepeat())) {
      // From the first key on, the focus is drawn, as desktops do.
      window_->setAttribute(Qt::WA_KeyboardFocusChange);
      Form* form = &form_;
      const Key pressed = *key;
      Queue(window_, [form, pressed] { form->UserKey(pressed); });
    }
    return true;
  }

 private:
  Form& form_;
  QWidget* window_;
};

FormView::FormView(Form& form) : form_(form) {
  Form* model = &form_;
  window_ = std::make_unique<FormWindow>(
      [this, model] { Queue(window_.get(), [model] { model->UserClose(); }); },
      [this, model] { Queue(window_.get(), [model] { model->UserMinimize(); }); });
  key_router_ = std::make_unique<KeyRouter>(form_, window_.get());
  window_->installEventFilter(key_router_.get());
  auto window_view = std::make_unique<WindowView>(form_, window_.get());
  WindowView* window_view_raw = window_view.get();
  views_[&form_] = std::move(window_view);
  BuildChildren(form_, window_.get());
  for (const auto& component : form_.Components()) {
    if (auto* timer = dynamic_cast<Timer*>(component.get())) MakeTimer(*timer);
    if (auto* tray = dynamic_cast<TrayIcon*>(component.get())) {
      trays_[tray] = std::make_unique<TrayView>(*tray);
    }
  }
  window_view_raw->ApplyAll();
}

FormView::~FormView() {
  // The icons leave the notification area and the timers stop before the window goes.
  trays_.clear();
  timers_.clear();
  views_.clear();
  key_router_.reset();
  window_.reset();
}

void FormView::BuildChildren(Control& parent, QWidget* parent_widget) {
  // In creation order, so that a later control lies above an earlier one.
  for (Control* child : parent.Children()) {
    auto view = MakeControlView(*child, parent_widget);
    QWidget* widget = view->Widget();
    widget->installEventFilter(key_router_.get());
    views_[child] = std::move(view);
    BuildChildren(*child, widget);
    views_[child]->ApplyAll();
  }
}

void FormView::Changed(Component& component, Property what) {
  if (const auto view = views_.find(&component); view != views_.end()) {
    if (what == Property::Font) {
      ApplyFontToTree(view->second->Model());
    } else if (what == Property::WindowState) {
      view->second->Apply(Property::Visible);  // minimized, or its taskbar button gone
    } else {
      view->second->Apply(what);
    }
    // Whether the focused control can show the focus may have changed.
    if (what == Property::ActiveControl || what == Property::Enabled || what == Property::Visible) {
      ShowFocus();
    }
    return;
  }
  if (const auto timer = timers_.find(&component); timer != timers_.end()) {
    if (what == Property::TimerState) RestartTimer(*timer->second.first);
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
  QWidget* target = window_.get();
  if (Control* active = form_.ActiveControl()) {
    const auto view = views_.find(active);
    if (view != views_.end() && active->Showing() && active->EffectivelyEnabled()) {
      target = view->second->Widget();
    }
  }
  if (QApplication::focusWidget() != target) target->setFocus(Qt::OtherFocusReason);
}

void FormView::MakeTimer(Timer& timer) {
  auto qtimer = std::make_unique<QTimer>();
  QTimer* raw = qtimer.get();
  Timer* model = &timer;
  // The tick runs from the event loop like any other event, so that its handler may
  // pump messages; ticks keep coming meanwhile.
  QObject::connect(raw, &QTimer::timeout, raw, [raw, model] {
    Queue(raw, [raw, model] {
      if (raw->isActive()) model->Tick();  // not when stopped since
    });
  });
  timers_[&timer] = {&timer, std::move(qtimer)};
  RestartTimer(timer);
}

void FormView::RestartTimer(Timer& timer) {
  QTimer& qtimer = *timers_.at(&timer).second;
  if (!timer.Enabled()) {
    qtimer.stop();
    return;
  }
  const std::uint32_t interval = std::clamp<std::uint32_t>(timer.Interval(), 1, INT32_MAX);
  qtimer.start(static_cast<int>(interval));  // a fresh interval from now
}

}  // namespace ui::qt
