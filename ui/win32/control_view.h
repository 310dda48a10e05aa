#pragma once

#include <memory>

#include "ui/component.h"
#include "ui/control_view_base.h"
#include "ui/win32/gdi_cache.h"
#include "ui/win32/windows_api.h"

namespace ui::win32 {

// The window of one control, kept in step with the model. Panels, bevels and the group
// frame are windows of our own class that paint themselves; labels and buttons are the
// system's controls. Clicks go to the model, which decides what they do; the keys the
// model handles go to the form (the controls' own key handling is not used).
class ControlView : public ControlViewBase {
 public:
  ControlView(Control& control, GdiCache& gdi);
  ~ControlView() override;
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  Control& Model() const { return control_; }
  HWND Handle() const { return hwnd_; }
  // Only while the window is the active one: setting the focus would activate it.
  void TakeFocus() override;

  // A message to a window of our own class; true when handled, with its result.
  virtual bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

  // The colour the control shows: its own, else its parent's.
  Color EffectiveColor() const;
  // The view of a window made by a view, or nullptr.
  static ControlView* Of(HWND hwnd);

 protected:
  // Makes the window: class and style, in parent (nullptr for a top-level window).
  void Create(const wchar_t* window_class, DWORD style, DWORD ex_style, HWND parent);
  GdiCache& Gdi() const { return gdi_; }

  void ApplyBounds() override;
  void ApplyCaption() override;
  void ApplyVisible() override;
  void ApplyEnabled() override;
  void ApplyFont() override;
  void ApplyColor() override;
  // A form's own window shows or hides itself with its state.
  void ApplyWindowState() override { ApplyVisible(); }

 private:
  Control& control_;
  GdiCache& gdi_;
  HWND hwnd_ = nullptr;
};

// The window class of our own windows: forms and the controls that paint themselves.
const wchar_t* OwnWindowClass();

// The view for a control of a window's client area, its window made in parent.
std::unique_ptr<ControlView> MakeControlView(Control& control, HWND parent, GdiCache& gdi);

}  // namespace ui::win32
