#include "ui/win32/form_view.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/win32/dpi.h"
#include "ui/win32/images.h"
#include "ui/win32/keys.h"
#include "ui/win32/model_call.h"

namespace ui::win32 {
namespace {

DWORD FrameStyle(BorderStyle style) {
  const DWORD title = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (style == BorderStyle::Dialog) return WS_POPUP | title;
  return WS_OVERLAPPED | title | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
}

DWORD FrameExStyle(BorderStyle style) {
  return style == BorderStyle::Dialog ? WS_EX_DLGMODALFRAME : 0;
}

}  // namespace

// The form's own window: its client size, its place on the screen, its title; closing,
// minimizing, the keys while no control holds the focus, the timers' ticks.
class FormView::WindowView : public ControlView {
 public:
  WindowView(FormView& owner_view, HWND owner, std::function<void()> end_request)
      : ControlView(owner_view.Model(), owner_view.gdi_),
        view_(owner_view),
        form_(owner_view.Model()),
        end_request_(std::move(end_request)) {
    Create(OwnWindowClass(), FrameStyle(form_.border_style), FrameExStyle(form_.border_style),
           nullptr);
    if (owner) SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    ShowIcons();
  }

  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
    if (RouteModelKey(form_, message, wparam, lparam)) return true;
    Form* form = &form_;
    switch (message) {
      case WM_SYSCOMMAND:
        switch (wparam & 0xFFF0) {
          case SC_CLOSE:  // the close button, Alt+F4, the window menu
            CallModel([form] { form->UserClose(); });
            return true;
          case SC_MINIMIZE:
            CallModel([form] { form->UserMinimize(); });
            return true;
          case SC_MAXIMIZE:  // the window keeps its designed size
            return true;
          default:
            return false;
        }
      case WM_CLOSE:
        // Another program closing the window (as taskkill without /f does) closes it as
        // the close button does: the close handler runs and a run goes on.
        CallModel([form] { form->UserClose(); });
        return true;
      case WM_QUERYENDSESSION:
        result = TRUE;  // the program may always go; asking changes nothing
        return true;
      case WM_ENDSESSION:
        // The session ends, or a setup program closes this program alone
        // (ENDSESSION_CLOSEAPP): save and go, at once, in a run too.
        if (wparam) end_request_();
        return true;
      case WM_SIZE:
        // Brought back from the taskbar by the system rather than by the model.
        if (wparam == SIZE_RESTORED && form_.Minimized()) {
          CallModel([form] { form->SetWindowState(false, form->InTaskbar()); });
        }
        return false;
      case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE) {
          view_.ShowFocus();
          return true;
        }
        return false;
      case WM_TIMER:
        view_.Tick(wparam);
        return true;
      case WM_DPICHANGED: {
        // Moved to a screen of another resolution: the frame the system suggests, then
        // the client size, the icons, the fonts and every control at the new DPI.
        const RECT& frame = *reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(Handle(), nullptr, frame.left, frame.top, frame.right - frame.left,
                     frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
        ApplyBounds();
        ShowIcons();
        view_.ReapplyControls();
        return true;
      }
      case WM_ERASEBKGND: {
        RECT area;
        GetClientRect(Handle(), &area);
        FillRect(reinterpret_cast<HDC>(wparam), &area, Gdi().BrushFor(EffectiveColor()));
        result = 1;
        return true;
      }
      default:
        return ControlView::OnMessage(message, wparam, lparam, result);
    }
  }

 protected:
  void ApplyBounds() override {
    // The form's place is the frame's; its size is the client area's. A new client size
    // grows or shrinks the window at its bottom and right edges; the window stays where
    // it is (where the user or the system put it) unless the form was moved.
    const UINT dpi = DpiOf(Handle());
    RECT frame{0, 0, Scaled(form_.Width(), dpi), Scaled(form_.Height(), dpi)};
    FrameAround(frame, FrameStyle(form_.border_style), FrameExStyle(form_.border_style), dpi);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (placed_ && placed_left_ == form_.Left() && placed_top_ == form_.Top()) {
      flags |= SWP_NOMOVE;
    }
    placed_ = true;
    placed_left_ = form_.Left();
    placed_top_ = form_.Top();
    SetWindowPos(Handle(), nullptr, Scaled(form_.Left(), dpi), Scaled(form_.Top(), dpi),
                 frame.right - frame.left, frame.bottom - frame.top, flags);
  }

  void ApplyFont() override {}  // the window draws no text of its own

  void ApplyVisible() override {
    // Minimized without a taskbar button, the window is withdrawn: only a tray icon is left.
    if (!form_.Visible() || (form_.Minimized() && !form_.InTaskbar())) {
      // A modal window gives its owner back first, so that the owner becomes the active
      // window again rather than some other program's.
      HWND owner = GetWindow(Handle(), GW_OWNER);
      if (form_.IsModal() && owner && IsWindowVisible(Handle())) EnableWindow(owner, TRUE);
      ShowWindow(Handle(), SW_HIDE);
      return;
    }
    if (form_.Minimized()) {
      ShowWindow(Handle(), SW_MINIMIZE);
      return;
    }
    // Shown again while already visible means: bring it back and to the front.
    ShowWindow(Handle(), IsIconic(Handle()) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(Handle());
  }

 private:
  // The window's icons at the sizes the system asks for at the window's DPI.
  void ShowIcons() {
    const UINT dpi = DpiOf(Handle());
    if (HICON big = PictureIcon(form_.icon, MetricAt(SM_CXICON, dpi))) {
      SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    }
    if (HICON small = PictureIcon(form_.icon, MetricAt(SM_CXSMICON, dpi))) {
      SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
  }

  FormView& view_;
  Form& form_;
  std::function<void()> end_request_;
  // The form's place when the window was last put there.
  bool placed_ = false;
  int placed_left_ = 0;
  int placed_top_ = 0;
};

FormView::FormView(Form& form, HWND owner, GdiCache& gdi, std::function<void()> end_request)
    : FormViewBase(form), gdi_(gdi) {
  auto window = std::make_unique<WindowView>(*this, owner, std::move(end_request));
  window_ = window->Handle();
  try {
    Build(std::move(window));
  } catch (...) {
    DestroyWindow(window_);  // a window that could not be built leaves nothing behind
    throw;
  }
}

FormView::~FormView() {
  TakeDown();
  DestroyWindow(window_);  // and with it every control's window
}

HWND FormView::WindowOf(const Control& control) const {
  const auto* view = static_cast<const ControlView*>(ViewOf(control));
  return view ? view->Handle() : nullptr;
}

std::unique_ptr<ControlViewBase> FormView::MakeControlView(Control& control,
                                                           ControlViewBase& parent) {
  return ui::win32::MakeControlView(control, static_cast<ControlView&>(parent).Handle(), gdi_);
}

std::unique_ptr<TrayViewBase> FormView::MakeTrayView(TrayIcon& tray) {
  auto view = std::make_unique<TrayView>(tray);
  if (!tray_window_) tray_window_ = view->Handle();
  return view;
}

UINT_PTR FormView::TimerId(const Timer& timer) const {
  const auto& timers = Timers();
  return static_cast<UINT_PTR>(std::find(timers.begin(), timers.end(), &timer) - timers.begin()) +
         1;
}

void FormView::StartTimer(Timer& timer) {
  // Setting a running timer again starts a fresh interval from now.
  SetTimer(window_, TimerId(timer), std::max<UINT>(timer.Interval(), USER_TIMER_MINIMUM), nullptr);
}

void FormView::StopTimer(Timer& timer) { KillTimer(window_, TimerId(timer)); }

void FormView::Tick(UINT_PTR id) {
  const auto& timers = Timers();
  if (id == 0 || id > timers.size()) return;
  Timer* timer = timers[id - 1];
  // A tick runs like any other event, so that its handler may pump messages; ticks keep
  // coming meanwhile.
  if (timer->Enabled()) CallModel([timer] { timer->Tick(); });
}

}  // namespace ui::win32
