/*
 * Gives the model's controls real windows: some are painted here, others are system controls with
 * their keys redirected. A window property leads from a window handle back to its view, which is
 * how window procedures and parent windows find the object to act on. Changes in the model arrive
 * through the Apply methods, which push text, bounds, font and state into the window. Clicks
 * travel the other way, as a WM_COMMAND to the parent's view, which calls the model. Fonts and
 * brushes come from a GdiCache that the views share by reference.
 */
#include "ui/win32/control_view.h"

#include <commctrl.h>

#include <stdexcept>
#include <string>

#include "platform/base/wide_text_windows.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/win32/dpi.h"
#include "ui/win32/keys.h"
#include "ui/win32/model_call.h"

namespace ui::win32 {
namespace {

constexpr wchar_t kViewProperty[] = L"VesmoView";

// Text that cannot be converted is shown as a single question mark instead of failing.
std::wstring Wide(const std::string& text) { return platform::WideFromUtf8(text).value_or(L"?"); }

LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages sent while CreateWindowExW is still running find no view yet, because Create sets the
  // property afterwards; they get the default handling.
  if (ControlView* view = ControlView::Of(hwnd)) {
    LRESULT result = 0;
    if (view->OnMessage(message, wparam, lparam, result)) return result;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The system's controls keep their drawing and mouse handling; the keys go to the form.
LRESULT CALLBACK KeyRoutingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                UINT_PTR /*id*/, DWORD_PTR data) {
  auto* view = reinterpret_cast<ControlView*>(data);
  // A key the model has used stops here, so the system control does not act on it as well.
  if (view && RouteModelKey(view->Model().Owner(), message, wparam, lparam)) return 0;
  // The subclass has to come off before the window is gone. The procedure and the id 1 together
  // identify it, so they must be the same in the calls that set and remove it.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, KeyRoutingProc, 1);
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

// A window of our own that paints itself: panel, bevel or group frame.
class PaintedView : public ControlView {
 public:
  enum class Look { RaisedPanel, SunkenPanel, Bevel, GroupFrame };

  PaintedView(Control& control, HWND parent, GdiCache& gdi, Look look)
      : ControlView(control, gdi), look_(look) {
    Create(OwnWindowClass(), WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, parent);
  }

  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
    switch (message) {
      case WM_ERASEBKGND:
        result = 1;  // all painted in WM_PAINT
        return true;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as painted; without it the system would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(Handle(), &paint);
        Paint(dc);
        EndPaint(Handle(), &paint);
        return true;
      }
      case WM_PRINTCLIENT:  // a themed control asks for the background beneath it
        // The caller supplies its own device context in wparam, so there is no BeginPaint here,
        // and nothing to release.
        Paint(reinterpret_cast<HDC>(wparam));
        return true;
      default:
        return ControlView::OnMessage(message, wparam, lparam, result);
    }
  }

 protected:
  // The window text is not set: Paint reads the caption and font from the model, so a repaint is
  // enough to show the change.
  void ApplyCaption() override { InvalidateRect(Handle(), nullptr, TRUE); }
  void ApplyFont() override { InvalidateRect(Handle(), nullptr, TRUE); }

 private:
  void Paint(HDC dc) {
    RECT area;
    GetClientRect(Handle(), &area);
    FillRect(dc, &area, Gdi().BrushFor(EffectiveColor()));
    switch (look_) {
      case Look::RaisedPanel:
      case Look::Bevel:
        DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
        break;
      case Look::SunkenPanel:
        DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
        break;
      case Look::GroupFrame:
        PaintGroupFrame(dc, area);
        break;
    }
  }

  // An etched frame with the caption set into its top line.
  void PaintGroupFrame(HDC dc, RECT area) {
    const UINT dpi = DpiOf(Handle());
    // The previous font is selected back at the end, so the cached font does not stay selected in
    // a device context that is about to be released or belongs to the caller.
    HGDIOBJ old_font = SelectObject(dc, Gdi().FontFor(Model().EffectiveFont(), dpi));
    const std::wstring caption = Wide(Model().Caption());
    SIZE text{0, 0};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    RECT frame = area;
    // Lowering the top edge by half the text height runs the line through the middle of the
    // caption: text 14 pixels high puts it at 7.
    frame.top += text.cy / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!caption.empty()) {
      const int indent = Scaled(8, dpi), margin = Scaled(2, dpi);
      // With an indent of 8, a margin of 2 and text 40 wide, the label spans 8 to 52 and the text
      // starts at 10. Filling it first wipes out the frame line behind the caption, which the
      // transparent text would otherwise leave visible.
      RECT label{indent, 0, indent + text.cx + 2 * margin, text.cy};
      FillRect(dc, &label, Gdi().BrushFor(EffectiveColor()));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      TextOutW(dc, label.left + margin, 0, caption.c_str(), static_cast<int>(caption.size()));
    }
    SelectObject(dc, old_font);
  }

  Look look_;
};

// A system control: static text or one of the buttons.
class SystemControlView : public ControlView {
 public:
  SystemControlView(Control& control, HWND parent, GdiCache& gdi, const wchar_t* window_class,
                    DWORD style)
      : ControlView(control, gdi) {
    Create(window_class, WS_CHILD | WS_CLIPSIBLINGS | style, 0, parent);
    // The subclass keeps a raw pointer to this view, so the destructor has to take it off if the
    // window is still there.
    SetWindowSubclass(Handle(), KeyRoutingProc, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  ~SystemControlView() override {
    // The window may already be gone, since destroying a parent window destroys its children too.
    if (IsWindow(Handle())) RemoveWindowSubclass(Handle(), KeyRoutingProc, 1);
  }
};

class LabelView : public SystemControlView {
 public:
  // Wrapping is read once here for the window style, while ApplyBounds reads it again for
  // measuring.
  LabelView(Label& label, HWND parent, GdiCache& gdi)
      : SystemControlView(label, parent, gdi, L"STATIC",
                          SS_NOPREFIX | (label.word_wrap ? SS_LEFT : SS_LEFTNOWORDWRAP)),
        label_(label) {}

 protected:
  // A plain label fits itself to its text from its top-left corner; a wrapped one keeps
  // its width and takes the height its text needs.
  void ApplyBounds() override {
    const std::wstring text = Wide(label_.Caption());
    const UINT dpi = DpiOf(Handle());
    const RECT designed =
        ScaledBox(label_.Left(), label_.Top(), label_.Width(), label_.Height(), dpi);
    // The designed size is the starting point and stays in force for an empty caption, which has
    // nothing to measure.
    int width = designed.right - designed.left, height = designed.bottom - designed.top;
    if (!text.empty()) {
      HDC dc = GetDC(Handle());
      HGDIOBJ old_font = SelectObject(dc, Gdi().FontFor(label_.EffectiveFont(), dpi));
      // DT_CALCRECT draws nothing and only grows this rectangle to fit. A wrapped label designed
      // 100 wide whose text needs two lines of 13 becomes 100 by 26; a plain one with text 60 wide
      // becomes 60 by 13.
      RECT bounds{0, 0, label_.word_wrap ? width : 0, 0};
      const UINT format =
          DT_CALCRECT | DT_NOPREFIX | (label_.word_wrap ? DT_WORDBREAK : DT_SINGLELINE);
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds, format);
      // The measurement needs the label's own font in the device context, and the old one goes
      // back before the context is released.
      SelectObject(dc, old_font);
      ReleaseDC(Handle(), dc);
      if (!label_.word_wrap) width = bounds.right - bounds.left;
      if (bounds.bottom > bounds.top) height = bounds.bottom - bounds.top;
    }
    MoveWindow(Handle(), designed.left, designed.top, width, height, TRUE);
  }
  void ApplyFont() override {
    ControlView::ApplyFont();
    // The size depends on the font, so a new font means measuring again.
    ApplyBounds();
  }

 private:
  Label& label_;
};

// Checkable has to offer Checked(). The kind passed in must stay one of the manual styles, as with
// BS_AUTOCHECKBOX a click would change the button before the model had decided.
template <class Checkable>
class CheckableView : public SystemControlView {
 public:
  CheckableView(Checkable& model, HWND parent, GdiCache& gdi, DWORD kind)
      : SystemControlView(model, parent, gdi, L"BUTTON", kind), model_(model) {}

 protected:
  // The model alone changes the state: the buttons are of the kinds that do not check
  // themselves when clicked.
  void ApplyChecked() override {
    SendMessageW(Handle(), BM_SETCHECK, model_.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
  }

 private:
  Checkable& model_;
};

}  // namespace

const wchar_t* OwnWindowClass() {
  // The static initialiser registers the class on the first call, and later calls just return the
  // name. No background brush is set, so a view of this class has to fill its own area.
  static const wchar_t* const name = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = OwnWindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    window_class.lpszClassName = L"VesmoWindow";
    RegisterClassExW(&window_class);
    return L"VesmoWindow";
  }();
  return name;
}

ControlView::ControlView(Control& control, GdiCache& gdi) : control_(control), gdi_(gdi) {}

ControlView::~ControlView() {
  // Without this, Of would go on returning a view that no longer exists for a window that outlives
  // it.
  if (hwnd_ && IsWindow(hwnd_)) RemovePropW(hwnd_, kViewProperty);
}

// Returns nullptr for a window that has no view, so callers check the result before using it.
ControlView* ControlView::Of(HWND hwnd) {
  return static_cast<ControlView*>(GetPropW(hwnd, kViewProperty));
}

void ControlView::Create(const wchar_t* window_class, DWORD style, DWORD ex_style, HWND parent) {
  // The window starts with no size, and the styles passed in this file leave out WS_VISIBLE, so it
  // shows nothing until its bounds and visibility have been applied.
  hwnd_ = CreateWindowExW(ex_style, window_class, L"", style, 0, 0, 0, 0, parent, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  if (!hwnd_) throw std::runtime_error("Cannot create window " + control_.Name());
  SetPropW(hwnd_, kViewProperty, this);
  // A control made later lies above the ones before it.
  if (parent) SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void ControlView::TakeFocus() {
  // SetFocus would also activate the control's top-level window, so a change of focus in the model
  // must not reach the system while another window is active.
  if (GetActiveWindow() != GetAncestor(hwnd_, GA_ROOT)) return;
  if (GetFocus() != hwnd_) SetFocus(hwnd_);
}

void ControlView::ApplyEnabled() { EnableWindow(hwnd_, control_.Enabled()); }

void ControlView::ApplyBounds() {
  const RECT box =
      ScaledBox(control_.Left(), control_.Top(), control_.Width(), control_.Height(), DpiOf(hwnd_));
  MoveWindow(hwnd_, box.left, box.top, box.right - box.left, box.bottom - box.top, TRUE);
}

void ControlView::ApplyCaption() { SetWindowTextW(hwnd_, Wide(control_.Caption()).c_str()); }

// SW_SHOWNA shows the window without activating it, so making a control visible does not move the
// focus.
void ControlView::ApplyVisible() { ShowWindow(hwnd_, control_.Visible() ? SW_SHOWNA : SW_HIDE); }

void ControlView::ApplyFont() {
  HFONT font = gdi_.FontFor(control_.EffectiveFont(), DpiOf(hwnd_));
  // The control uses the font without owning it, so the handle from the cache must stay valid
  // while the control has it.
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void ControlView::ApplyColor() { InvalidateRect(hwnd_, nullptr, TRUE); }

Color ControlView::EffectiveColor() const {
  // The nearest colour going up the parents wins: a label with none of its own on a panel set to
  // 255, 0, 0 gets that red. If none is set up to the top, the system's button face is used.
  for (const Control* control = &control_; control; control = control->Parent()) {
    if (control->GetColor()) return *control->GetColor();
  }
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  return Color{GetRValue(face), GetGValue(face), GetBValue(face)};
}

// What every window holding controls does: their clicks go to the model, and the text
// controls show the colour they sit on.
bool ControlView::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_COMMAND: {
      // For a notification from a control, lparam holds the control's window. Without a view
      // behind it, or for a notification other than a click, the message is left to the default
      // handling.
      ControlView* child = Of(reinterpret_cast<HWND>(lparam));
      if (!child || HIWORD(wparam) != BN_CLICKED) return false;
      // The call captures the model's control and not the child view, so it does not depend on the
      // view while the click handler runs.
      Control* control = &child->Model();
      CallModel([control] { control->UserClick(); });
      return true;
    }
    case WM_CTLCOLORSTATIC: {
      ControlView* child = Of(reinterpret_cast<HWND>(lparam));
      if (!child) return false;
      const Color color = child->EffectiveColor();
      HDC dc = reinterpret_cast<HDC>(wparam);
      // The text background and the returned brush need the same colour, or the text would stand
      // in a box of its own. The system sends this message for check boxes and radio buttons as
      // well as for static text.
      SetBkColor(dc, ToColorRef(color));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      result = reinterpret_cast<LRESULT>(gdi_.BrushFor(color));
      return true;
    }
    case WM_CTLCOLORBTN: {  // push buttons keep the system's colours; their corners do not
      ControlView* child = Of(reinterpret_cast<HWND>(lparam));
      if (!child) return false;
      // This is the parent's colour, not the child's, because the corners of a push button show
      // what lies beneath it. The brush belongs to the cache and is not freed by the receiver.
      result = reinterpret_cast<LRESULT>(gdi_.BrushFor(EffectiveColor()));
      return true;
    }
    default:
      return false;
  }
}

std::unique_ptr<ControlView> MakeControlView(Control& control, HWND parent, GdiCache& gdi) {
  using Look = PaintedView::Look;
  // The casts below are unchecked and rely on Kind() matching the object's real class, so a new
  // kind needs a case with the right type. The view comes back hidden and without size; applying
  // the model's state is up to the caller.
  switch (control.Kind()) {
    case ControlKind::Panel: {
      const bool raised = static_cast<Panel&>(control).raised_bevel;
      return std::make_unique<PaintedView>(control, parent, gdi,
                                           raised ? Look::RaisedPanel : Look::SunkenPanel);
    }
    case ControlKind::Bevel:
      return std::make_unique<PaintedView>(control, parent, gdi, Look::Bevel);
    case ControlKind::GroupBox:
      return std::make_unique<PaintedView>(control, parent, gdi, Look::GroupFrame);
    case ControlKind::Label:
      return std::make_unique<LabelView>(static_cast<Label&>(control), parent, gdi);
    case ControlKind::Button:
      return std::make_unique<SystemControlView>(control, parent, gdi, L"BUTTON", BS_PUSHBUTTON);
    case ControlKind::CheckBox:
      return std::make_unique<CheckableView<CheckBox>>(static_cast<CheckBox&>(control), parent, gdi,
                                                       BS_CHECKBOX);
    case ControlKind::RadioButton:
      return std::make_unique<CheckableView<RadioButton>>(static_cast<RadioButton&>(control),
                                                          parent, gdi, BS_RADIOBUTTON);
    case ControlKind::Form:
      break;  // a window has a view of its own (WindowView), never a child's
  }
  // Reached for a form and for a value outside the enumeration; the name in the message tells
  // which control it was.
  throw std::logic_error("no child view for the window " + control.Name());
}

}  // namespace ui::win32
