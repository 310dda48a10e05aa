#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>

namespace ui::qt {

// Whether an X system tray owns the screen's tray selection, for a program on X. A tray
// that takes the selection says so to every client with a MANAGER message on the root
// window, which the toolkit's X connection already listens for; the owner is looked up
// again only then, so waiting for a tray costs nothing while none comes. A Wayland client
// cannot use an X tray: there it is never present.
class XTrayWatch : public QAbstractNativeEventFilter {
 public:
  XTrayWatch();
  ~XTrayWatch() override;
  XTrayWatch(const XTrayWatch&) = delete;
  XTrayWatch& operator=(const XTrayWatch&) = delete;

  bool Present();

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

 private:
  bool Owned() const;

  std::uint32_t selection_ = 0;  // the atom _NET_SYSTEM_TRAY_S<screen>, or none off X
  std::uint32_t manager_ = 0;    // the atom MANAGER
  bool present_ = false;
  bool look_again_ = false;  // a new owner has announced itself since the last look
};

}  // namespace ui::qt
