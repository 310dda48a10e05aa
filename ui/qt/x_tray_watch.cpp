/*
 * Finds out whether an X system tray is running by asking the server who owns the screen's tray
 * selection. The constructor interns the atoms, installs the event filter and takes a first look.
 * After that the filter only sets look_again_ when a tray announces itself, and the next Present()
 * asks the server and keeps the answer. Without a usable X connection the constructor stops before
 * installing the filter.
 */
#include "ui/qt/x_tray_watch.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <string>

namespace ui::qt {
namespace {

xcb_connection_t* ToolkitConnection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  // The connection belongs to Qt and is not closed here; a broken one counts as none.
  return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

// The screen Qt's X tray support docks into: the display's default screen, as DISPLAY
// names it (the toolkit gets no -display option).
int DefaultXScreen() {
  char* host = nullptr;
  int display = 0, screen = 0;
  // A DISPLAY of ":0.1" gives screen 1, and so the selection _NET_SYSTEM_TRAY_S1; one that cannot
  // be parsed gives screen 0.
  if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
  std::free(host);
  return screen;
}

xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
  // Creates the atom if need be, so a tray that starts later is recognised by the same value.
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection,
                            xcb_intern_atom(connection, /*only_if_exists=*/0,
                                            static_cast<uint16_t>(name.size()), name.c_str()),
                            nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace

XTrayWatch::XTrayWatch() {
  xcb_connection_t* connection = ToolkitConnection();
  if (!connection) return;
  selection_ = Atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultXScreen()));
  manager_ = Atom(connection, "MANAGER");
  // Listening first, looking second: a tray that comes in between is not missed.
  QCoreApplication::instance()->installNativeEventFilter(this);
  present_ = Owned();
}

XTrayWatch::~XTrayWatch() {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeNativeEventFilter(this);
  }
}

bool XTrayWatch::Present() {
  if (look_again_) {
    look_again_ = false;
    present_ = Owned();
  }
  return present_;
}

bool XTrayWatch::nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) {
  if (event_type != "xcb_generic_event_t" || selection_ == XCB_ATOM_NONE) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client, as announcements are: 161 & 0x7f is 33,
  // XCB_CLIENT_MESSAGE.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* announced = static_cast<const xcb_client_message_event_t*>(message);
  // data32[1] names the selection the sender now owns.
  if (announced->type == manager_ && announced->format == 32 &&
      announced->data.data32[1] == selection_) {
    look_again_ = true;
  }
  return false;  // the toolkit's own tray support wants it too
}

bool XTrayWatch::Owned() const {
  xcb_connection_t* connection = ToolkitConnection();
  if (!connection || selection_ == XCB_ATOM_NONE) return false;
  // Waits for the server's answer; a failed request gives a null reply, which counts as no owner.
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection_), nullptr);
  const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return owned;
}

}  // namespace ui::qt
