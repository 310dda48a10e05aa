#include "ui/qt/control_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <stdexcept>
#include <type_traits>

#include "ui/controls.h"
#include "ui/form.h"
#include "ui/qt/accessibility.h"
#include "ui/qt/fonts.h"
#include "ui/qt/queue.h"

namespace ui::qt {

ControlView::ControlView(Control& control, QWidget* widget) : control_(control), widget_(widget) {
  widget_->setFocusPolicy(Qt::NoFocus);
}

void ControlView::TakesKeyboardFocus() {
  // Tab focus only, so that the accessibility bus reports the control focusable; Qt's
  // own moves of the focus are switched off (FormWindow): the model holds the focus and
  // moves it (Form::UserKey), Qt only shows it.
  widget_->setFocusPolicy(Qt::TabFocus);
}

void ControlView::TakeFocus() {
  if (QApplication::focusWidget() != widget_) widget_->setFocus(Qt::OtherFocusReason);
}

void ControlView::ApplyEnabled() { widget_->setEnabled(control_.Enabled()); }

void ControlView::ApplyBounds() {
  widget_->setGeometry(control_.Left(), control_.Top(), control_.Width(), control_.Height());
}

void ControlView::ApplyVisible() { widget_->setVisible(control_.Visible()); }

void ControlView::ApplyColor() {
  const auto& color = control_.GetColor();
  if (color) {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(color->r, color->g, color->b));
    widget_->setPalette(palette);
    widget_->setAutoFillBackground(true);
  } else {
    widget_->setPalette(QPalette());
    widget_->setAutoFillBackground(false);
  }
}

void ControlView::ApplyFont() { widget_->setFont(ToQFont(control_.EffectiveFont())); }

void ControlView::PassClicksOn() {
  auto* button = static_cast<QAbstractButton*>(widget_);
  Control* control = &control_;
  QObject::connect(button, &QAbstractButton::clicked, button, [this, button, control] {
    Queue(button, [this, button, control] {
      QPointer<QAbstractButton> alive(button);
      control->UserClick();
      if (alive) ApplyChecked();
    });
  });
}

namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

class PanelView : public ControlView {
 public:
  PanelView(Panel& panel, QWidget* parent) : ControlView(panel, new QFrame(parent)) {
    auto* frame = static_cast<QFrame*>(Widget());
    frame->setFrameStyle(QFrame::Panel | (panel.raised_bevel ? QFrame::Raised : QFrame::Sunken));
    frame->setLineWidth(1);
    SetAccessibleRole(frame, QAccessible::Pane);
  }
};

class BevelView : public ControlView {
 public:
  BevelView(Bevel& bevel, QWidget* parent) : ControlView(bevel, new QFrame(parent)) {
    auto* frame = static_cast<QFrame*>(Widget());
    frame->setFrameStyle(QFrame::Box | QFrame::Raised);
    frame->setLineWidth(1);
    frame->setMidLineWidth(0);
    SetAccessibleRole(frame, QAccessible::Separator);
  }
};

class LabelView : public ControlView {
 public:
  LabelView(Label& label, QWidget* parent)
      : ControlView(label, new QLabel(parent)),
        label_(label),
        text_(static_cast<QLabel*>(Widget())) {
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setWordWrap(label.word_wrap);
  }

 protected:
  void ApplyCaption() override { text_->setText(ToQString(label_.Caption())); }

  void ApplyBounds() override {
    if (label_.word_wrap) {
      // A wrapped label keeps its width and takes the height its text needs.
      const int height = text_->heightForWidth(label_.Width());
      text_->setGeometry(label_.Left(), label_.Top(), label_.Width(),
                         height > 0 ? height : label_.Height());
    } else {
      // A plain label fits itself to its text from its top-left corner.
      text_->move(label_.Left(), label_.Top());
      text_->adjustSize();
    }
  }

  // A label's size follows its font.
  void ApplyFont() override {
    ControlView::ApplyFont();
    ApplyBounds();
  }

 private:
  Label& label_;
  QLabel* text_;
};

class GroupBoxView : public ControlView {
 public:
  GroupBoxView(GroupBox& group, QWidget* parent)
      : ControlView(group, new QGroupBox(parent)), box_(static_cast<QGroupBox*>(Widget())) {
    // The style draws the frame a little darker than the window colour, which vanishes
    // on a coloured panel: base it on the system's grey so the frame shows as a line.
    QPalette palette;
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Dark).lighter(140));
    box_->setPalette(palette);
  }

 protected:
  void ApplyCaption() override { box_->setTitle(ToQString(Model().Caption())); }
  void ApplyColor() override {}  // the frame lies over its parent's colour

 private:
  QGroupBox* box_;
};

// A button widget whose input is the model's to judge: a click, a key and a screen reader's
// action alike. The checked state of a check or radio button only the model changes: a
// click leaves it as it is, and the view then shows what the model says.
template <class QtButton>
class ModelButton : public QtButton, public AccessibleInput {
 public:
  ModelButton(Control& control, QWidget* parent) : QtButton(parent), control_(control) {
    // Radio buttons of one parent exclude each other, as in the model, which checks one
    // and unchecks the others; Qt then reports them as radio buttons, not check boxes.
    this->setAutoExclusive(std::is_same_v<QtButton, QRadioButton>);
  }

  // A click, which the view passes on to the model (PassClicksOn); a disabled widget
  // takes none.
  void AccessibleClick() override { this->click(); }

  // The model moves its focus here, from the event loop like a key, if the control can
  // take it now; the widget follows the model.
  void AccessibleFocus() override {
    Control* control = &control_;
    Queue(this, [control] {
      if (control->CanFocus()) control->Owner().SetActiveControl(control);
    });
  }

 protected:
  void nextCheckState() override {}

 private:
  Control& control_;
};

class ButtonView : public ControlView {
 public:
  ButtonView(Button& button, QWidget* parent)
      : ControlView(button, new ModelButton<QPushButton>(button, parent)),
        push_(static_cast<QPushButton*>(Widget())) {
    // No default-button frame: the window is no dialog, and the frame would eat into the
    // small buttons.
    push_->setAutoDefault(false);
    TakesKeyboardFocus();
    PassClicksOn();
  }

 protected:
  void ApplyCaption() override { push_->setText(ToQString(Model().Caption())); }
  void ApplyColor() override {}  // buttons keep the system's button colours

 private:
  QPushButton* push_;
};

// Check boxes and radio buttons alike.
template <class Checkable, class QtButton>
class CheckableView : public ControlView {
 public:
  CheckableView(Checkable& model, QWidget* parent)
      : ControlView(model, new ModelButton<QtButton>(model, parent)),
        model_(model),
        button_(static_cast<QAbstractButton*>(Widget())) {
    TakesKeyboardFocus();
    PassClicksOn();
  }

 protected:
  void ApplyCaption() override { button_->setText(ToQString(model_.Caption())); }
  void ApplyChecked() override {
    const QSignalBlocker quiet(button_);
    button_->setChecked(model_.Checked());
  }

 private:
  Checkable& model_;
  QAbstractButton* button_;
};

}  // namespace

std::unique_ptr<ControlView> MakeControlView(Control& control, QWidget* parent) {
  switch (control.Kind()) {
    case ControlKind::Panel:
      return std::make_unique<PanelView>(static_cast<Panel&>(control), parent);
    case ControlKind::Label:
      return std::make_unique<LabelView>(static_cast<Label&>(control), parent);
    case ControlKind::Bevel:
      return std::make_unique<BevelView>(static_cast<Bevel&>(control), parent);
    case ControlKind::GroupBox:
      return std::make_unique<GroupBoxView>(static_cast<GroupBox&>(control), parent);
    case ControlKind::Button:
      return std::make_unique<ButtonView>(static_cast<Button&>(control), parent);
    case ControlKind::CheckBox:
      return std::make_unique<CheckableView<CheckBox, QCheckBox>>(static_cast<CheckBox&>(control),
                                                                  parent);
    case ControlKind::RadioButton:
      return std::make_unique<CheckableView<RadioButton, QRadioButton>>(
          static_cast<RadioButton&>(control), parent);
    case ControlKind::Form:
      break;  // a window has a view of its own (WindowView), never a child's
  }
  throw std::logic_error("no child view for the window " + control.Name());
}

}  // namespace ui::qt
