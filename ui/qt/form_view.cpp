#include "ui/qt/form_view.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>
#include <climits>

#include "ui/qt/fonts.h"
#include "ui/qt/images.h"

namespace ui::qt {
namespace {

// Runs action from the event loop rather than inside the widget's own input handling:
// a handler may pump messages or open a modal window, which must not happen in the
// middle of a mouse or key event. Nothing runs once guard is gone.
template <class Action>
void Queue(QObject* guard, Action action) {
  QPointer<QObject> alive(guard);
  QMetaObject::invokeMethod(
      qApp,
      [alive, action] {
        if (alive) action();
      },
      Qt::QueuedConnection);
}

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

bool TakesFocus(const Control& control) {
  return dynamic_cast<const Button*>(&control) || dynamic_cast<const CheckBox*>(&control) ||
         dynamic_cast<const RadioButton*>(&control);
}

// The keyboard order of a window: each parent's controls by their tab order, every
// container's own controls right after the container.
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

Qt::WindowFlags FrameFlags(BorderStyle style) {
  const Qt::WindowFlags title = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style == BorderStyle::Dialog) return Qt::Dialog | title;
  return Qt::Window | title | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
}

}  // namespace

FormView::FormView(Form& form) : form_(form) {
  BuildWindow();
  BuildChildren(form_, window_.get());
  ChainTabOrder();
  for (const auto& component : form_.Components()) {
    if (auto* timer = dynamic_cast<Timer*>(component.get())) MakeTimer(*timer);
    if (auto* tray = dynamic_cast<TrayIcon*>(component.get())) {
      trays_[tray] = std::make_unique<TrayView>(*tray, [this] { return window_.get(); });
    }
  }
  ShowOrHideWindow();
}

FormView::~FormView() {
  // The icons leave the notification area and the timers stop before the window goes.
  trays_.clear();
  timers_.clear();
  widgets_.clear();
  window_.reset();
}

void FormView::BuildWindow() {
  Form* form = &form_;
  window_ = std::make_unique<FormWindow>(
      [this, form] { Queue(window_.get(), [form] { form->UserClose(); }); },
      [this] { MinimizedByUser(); });
  window_->setWindowFlags(FrameFlags(form_.border_style));
  window_->setWindowIcon(PictureIcon(form_.icon));
  widgets_[&form_] = window_.get();
  placed_left_ = form_.Left();
  placed_top_ = form_.Top();
  // The window's frame goes to the form's place; its client area has the form's size.
  window_->move(placed_left_, placed_top_);
  ApplyAll(form_);
}

void FormView::BuildChildren(Control& parent, QWidget* parent_widget) {
  // In creation order, so that a later control lies above an earlier one.
  for (Control* child : parent.Children()) {
    QWidget* widget = MakeWidget(*child, parent_widget);
    widgets_[child] = widget;
    ConnectInput(*child, widget);
    BuildChildren(*child, widget);
    ApplyAll(*child);
  }
}

QWidget* FormView::MakeWidget(Control& control, QWidget* parent_widget) {
  if (auto* panel = dynamic_cast<Panel*>(&control)) {
    auto* frame = new QFrame(parent_widget);
    frame->setFrameStyle(QFrame::Panel | (panel->raised_bevel ? QFrame::Raised : QFrame::Sunken));
    frame->setLineWidth(1);
    return frame;
  }
  if (auto* label = dynamic_cast<Label*>(&control)) {
    auto* text = new QLabel(parent_widget);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setWordWrap(label->word_wrap);
    return text;
  }
  if (dynamic_cast<Bevel*>(&control)) {
    auto* frame = new QFrame(parent_widget);
    frame->setFrameStyle(QFrame::Box | QFrame::Raised);
    frame->setLineWidth(1);
    frame->setMidLineWidth(0);
    return frame;
  }
  if (dynamic_cast<GroupBox*>(&control)) {
    auto* group = new QGroupBox(parent_widget);
    // The style draws the frame a little darker than the window colour, which vanishes
    // on a coloured panel: base it on the system's grey so the frame shows as a line.
    QPalette palette;
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Dark).lighter(140));
    group->setPalette(palette);
    return group;
  }
  if (dynamic_cast<Button*>(&control)) return new FormButton(parent_widget);
  if (dynamic_cast<CheckBox*>(&control)) return new FormCheckBox(parent_widget);
  if (dynamic_cast<RadioButton*>(&control)) return new FormRadioButton(parent_widget);
  return new QWidget(parent_widget);
}

void FormView::ConnectInput(Control& control, QWidget* widget) {
  if (auto* button = dynamic_cast<Button*>(&control)) {
    QObject::connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, widget,
                     [widget, button] { Queue(widget, [button] { button->UserClick(); }); });
    return;
  }
  // Check and radio buttons keep their state on a click (see FormCheckBox): the model
  // decides, and the widget then shows the model's state.
  auto resync = [this, &control] { ApplyChecked(control); };
  if (auto* box = dynamic_cast<CheckBox*>(&control)) {
    QObject::connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, widget,
                     [widget, box, resync] {
                       Queue(widget, [widget, box, resync] {
                         QPointer<QWidget> alive(widget);
                         box->UserClick();
                         if (alive) resync();
                       });
                     });
  } else if (auto* radio = dynamic_cast<RadioButton*>(&control)) {
    QObject::connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, widget,
                     [widget, radio, resync] {
                       Queue(widget, [widget, radio, resync] {
                         QPointer<QWidget> alive(widget);
                         radio->UserClick();
                         if (alive) resync();
                       });
                     });
  }
}

void FormView::ApplyAll(Control& control) {
  QWidget* widget = WidgetOf(control);
  ApplyColor(control);
  ApplyFont(control);
  ApplyCaption(control);  // also sizes labels and places the control
  ApplyChecked(control);
  widget->setEnabled(control.Enabled());
  if (&control != &form_) ApplyVisible(control);
  if (TakesFocus(control)) {
    widget->setFocusPolicy(control.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

void FormView::Changed(Component& component, Property what) {
  if (auto* timer = dynamic_cast<Timer*>(&component)) {
    if (what == Property::TimerState) RestartTimer(*timer);
    return;
  }
  if (auto* tray = dynamic_cast<TrayIcon*>(&component)) {
    const auto found = trays_.find(tray);
    if (found != trays_.end() && what == Property::IconIndex) found->second->ShowPicture();
    return;
  }
  auto* control = dynamic_cast<Control*>(&component);
  if (!control || !widgets_.count(control)) return;
  switch (what) {
    case Property::Bounds:
      ApplyBounds(*control);
      break;
    case Property::Caption:
      ApplyCaption(*control);
      break;
    case Property::Visible:
      if (control == &form_) {
        ShowOrHideWindow();
      } else {
        ApplyVisible(*control);
      }
      break;
    case Property::Enabled:
      WidgetOf(*control)->setEnabled(control->Enabled());
      break;
    case Property::Checked:
      ApplyChecked(*control);
      break;
    case Property::Color:
      ApplyColor(*control);
      break;
    case Property::Font:
      ApplyFontToTree(*control);
      break;
    case Property::TimerState:
    case Property::IconIndex:
      break;
  }
}

void FormView::ApplyBounds(Control& control) {
  QWidget* widget = WidgetOf(control);
  if (&control == &form_) {
    // A new client size grows or shrinks the window at its bottom and right edges; the
    // window stays where it is unless the form was moved.
    window_->setFixedSize(form_.Width(), form_.Height());
    if (form_.Left() != placed_left_ || form_.Top() != placed_top_) {
      placed_left_ = form_.Left();
      placed_top_ = form_.Top();
      window_->move(placed_left_, placed_top_);
    }
    return;
  }
  if (auto* label = dynamic_cast<Label*>(&control)) {
    auto* text = static_cast<QLabel*>(widget);
    if (label->word_wrap) {
      // A wrapped label keeps its width and takes the height its text needs.
      const int height = text->heightForWidth(control.Width());
      text->setGeometry(control.Left(), control.Top(), control.Width(),
                        height > 0 ? height : control.Height());
    } else {
      // A plain label fits itself to its text from its top-left corner.
      text->move(control.Left(), control.Top());
      text->adjustSize();
    }
    return;
  }
  widget->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
}

void FormView::ApplyCaption(Control& control) {
  QWidget* widget = WidgetOf(control);
  const QString caption = ToQString(control.Caption());
  if (&control == &form_) {
    window_->setWindowTitle(caption);
  } else if (auto* text = qobject_cast<QLabel*>(widget)) {
    text->setText(caption);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(caption);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(caption);
  }
  ApplyBounds(control);
}

void FormView::ApplyVisible(Control& control) { WidgetOf(control)->setVisible(control.Visible()); }

void FormView::ApplyColor(Control& control) {
  QWidget* widget = WidgetOf(control);
  // Buttons keep the system's button colours; a group box's frame lies over its parent.
  if (dynamic_cast<Button*>(&control) || dynamic_cast<GroupBox*>(&control)) return;
  const auto& color = control.GetColor();
  if (color) {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(color->r, color->g, color->b));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
  } else {
    // No colour of its own: transparent over its parent.
    widget->setPalette(QPalette());
    widget->setAutoFillBackground(false);
  }
}

void FormView::ApplyFont(Control& control) {
  WidgetOf(control)->setFont(ToQFont(control.EffectiveFont()));
  // A label's size follows its font.
  if (dynamic_cast<Label*>(&control)) ApplyBounds(control);
}

void FormView::ApplyFontToTree(Control& control) {
  ApplyFont(control);
  for (Control* child : control.Children()) {
    if (!child->OwnFont()) ApplyFontToTree(*child);
  }
}

void FormView::ApplyChecked(Control& control) {
  bool checked = false;
  if (auto* box = dynamic_cast<CheckBox*>(&control)) {
    checked = box->Checked();
  } else if (auto* radio = dynamic_cast<RadioButton*>(&control)) {
    checked = radio->Checked();
  } else {
    return;
  }
  auto* button = static_cast<QAbstractButton*>(WidgetOf(control));
  const QSignalBlocker quiet(button);
  button->setChecked(checked);
}

void FormView::ShowOrHideWindow() {
  if (!form_.Visible()) {
    window_->hide();
    return;
  }
  // Shown again while already visible means: bring it back and to the front.
  if (window_->isMinimized()) {
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  if (!shown_before_) {
    shown_before_ = true;
    FocusFirstTabStop();
  }
}

void FormView::ChainTabOrder() {
  tab_order_.clear();
  CollectTabOrder(form_, tab_order_);
  QWidget* previous = nullptr;
  for (Control* control : tab_order_) {
    if (!TakesFocus(*control)) continue;
    QWidget* widget = WidgetOf(*control);
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

void FormView::FocusFirstTabStop() {
  for (Control* control : tab_order_) {
    if (TakesFocus(*control) && control->TabStop() && control->Showing() &&
        control->EffectivelyEnabled()) {
      WidgetOf(*control)->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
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
  timers_[&timer] = std::move(qtimer);
  RestartTimer(timer);
}

void FormView::RestartTimer(Timer& timer) {
  const auto found = timers_.find(&timer);
  if (found == timers_.end()) return;
  QTimer& qtimer = *found->second;
  if (!timer.Enabled()) {
    qtimer.stop();
    return;
  }
  const std::uint32_t interval = std::clamp<std::uint32_t>(timer.Interval(), 1, INT32_MAX);
  qtimer.start(static_cast<int>(interval));  // a fresh interval from now
}

void FormView::MinimizedByUser() {
  const bool hide = std::any_of(trays_.begin(), trays_.end(), [](const auto& entry) {
    return entry.first->visible && entry.first->hide_on_minimize;
  });
  if (!hide) return;
  // Only the notification-area icon stays: no taskbar button for a hidden window. Hiding
  // waits until the window manager has finished minimizing.
  QPointer<QWidget> window(window_.get());
  QTimer::singleShot(0, window_.get(), [window] {
    if (window && window->isMinimized()) window->hide();
  });
}

QWidget* FormView::WidgetOf(const Control& control) const { return widgets_.at(&control); }

}  // namespace ui::qt
