#include "ui/qt/form_view.h"

#include <algorithm>
#include <climits>

#include "ui/qt/accessibility.h"
#include "ui/qt/images.h"
#include "ui/qt/queue.h"
#include "ui/qt/tray_view.h"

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
    SetAccessibleRole(window_, form_.border_style == BorderStyle::Dialog ? QAccessible::Dialog
                                                                         : QAccessible::Window);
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

FormView::FormView(Form& form) : FormViewBase(form) {
  Form* model = &form;
  window_ = std::make_unique<FormWindow>(
      [this, model] { Queue(window_.get(), [model] { model->UserClose(); }); },
      [this, model] { Queue(window_.get(), [model] { model->UserMinimize(); }); });
  key_router_ = std::make_unique<KeyRouter>(form, window_.get());
  window_->installEventFilter(key_router_.get());
  Build(std::make_unique<WindowView>(form, window_.get()));
}

FormView::~FormView() {
  TakeDown();
  qt_timers_.clear();
  key_router_.reset();
  window_.reset();
}

std::unique_ptr<ControlViewBase> FormView::MakeControlView(Control& control,
                                                           ControlViewBase& parent) {
  auto view = ui::qt::MakeControlView(control, static_cast<ControlView&>(parent).Widget());
  view->Widget()->installEventFilter(key_router_.get());
  return view;
}

std::unique_ptr<TrayViewBase> FormView::MakeTrayView(TrayIcon& tray) {
  return std::make_unique<TrayView>(tray);
}

void FormView::StartTimer(Timer& timer) {
  std::unique_ptr<QTimer>& qtimer = qt_timers_[&timer];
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
  if (const auto found = qt_timers_.find(&timer); found != qt_timers_.end()) found->second->stop();
}

}  // namespace ui::qt
