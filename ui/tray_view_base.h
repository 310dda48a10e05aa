#pragma once

namespace ui {

// A backend's notification-area icon, as the model's changes reach it: its window's view
// makes it and passes it the changes of its TrayIcon.
class TrayViewBase {
 public:
  virtual ~TrayViewBase() = default;
  // Shows the picture the model has chosen (TrayIcon::Picture).
  virtual void ShowPicture() = 0;
};

}  // namespace ui
