#include "ui/qt/qt_backend.h"

#include <unistd.h>

#include <QMessageBox>
#include <QStyleFactory>
#include <cstdio>

#include "platform/tick_count.h"
#include "ui/form.h"
#include "ui/qt/accessibility.h"
#include "ui/qt/end_request.h"
#include "ui/qt/event_wait.h"
#include "ui/qt/form_view.h"
#include "ui/qt/modal_guard.h"
#include "ui/qt/notification_area.h"
#include "ui/qt/style_pictures.h"
#include "ui/qt/tray_view.h"
#include "ui/qt/window_system.h"

namespace ui::qt {

QtBackend::QtBackend(int& argc, char** argv)
    : application_(ReachWindowSystem(argc, argv)), event_wait_(std::make_unique<EventWait>()) {
  // The font stand-ins were measured with this style's check marks and button frames;
  // a desktop's own style may need more room than the small controls have.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
    QApplication::setStyle(style);
  }
  // Closing and hiding windows is the model's business; it ends the program itself.
  QApplication::setQuitOnLastWindowClosed(false);
  // The menu entry the windows belong to, named to the desktop (the Wayland app id), so
  // that a dock shows them under the entry's icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.vesmo.Vesmo"));
  InstallAccessibleRoles();
  PreloadStylePictures();
  modal_guard_ = std::make_unique<ModalGuard>();
  end_request_watcher_ = std::make_unique<EndRequestWatcher>([this] { display_gone_ = true; },
                                                             [this] { RequestEnd(); });
}

QtBackend::~QtBackend() {
  end_request_watcher_.reset();
  views_.clear();
  modal_guard_.reset();
  notification_area_.reset();
  event_wait_.reset();
  application_.reset();
}

void QtBackend::FormRealised(Form& form) { views_[&form] = std::make_unique<FormView>(form); }

FormView* QtBackend::ViewOf(const Form& form) const {
  const auto found = views_.find(&form);
  return found != views_.end() ? found->second.get() : nullptr;
}

void QtBackend::FormDestroyed(Form& form) {
  if (display_gone_) return;
  views_.erase(&form);  // the modal guard forgets a window that is gone
}

void QtBackend::Changed(Component& component, Property what) {
  if (display_gone_) return;
  if (FormView* view = ViewOf(component.Owner())) view->Changed(component, what);
}

void QtBackend::ModalChanged(Form* innermost) {
  if (display_gone_) return;
  FormView* view = innermost ? ViewOf(*innermost) : nullptr;
  modal_guard_->SetModalWindow(view ? view->Window() : nullptr);
}

std::uint32_t QtBackend::TickCount() { return platform::TickCount(); }

void QtBackend::ProcessMessages() { ProcessWaitingEvents(); }

void QtBackend::WaitAndProcess(std::optional<std::uint32_t> timeout_ms,
                               std::span<const platform::WaitHandle> handles) {
  event_wait_->Wait(timeout_ms, handles);
}

DialogResult QtBackend::MessageBox(const MessageBoxRequest& request) {
  // Without a display nobody can answer a box: it counts as answered.
  if (display_gone_) return DialogResult::Ok;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  if (request.icon == MessageIcon::Error) icon = QMessageBox::Critical;
  if (request.icon == MessageIcon::Information) icon = QMessageBox::Information;
  QMessageBox box(icon, QString::fromStdString(request.caption),
                  QString::fromStdString(request.text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return DialogResult::Ok;
}

void QtBackend::ReportError(const std::string& text) {
  // Standard error: the terminal, or the journal of a desktop session.
  std::fprintf(stderr, "vesmo: %s\n", text.c_str());
}

MenuItem* QtBackend::ShowPopupMenu(PopupMenu& menu, int x, int y) {
  return ExecPopupMenu(menu, x, y);
}

bool QtBackend::NotificationAreaPresent() {
  // Made when first asked, before any icon: the icon is made only once this says yes.
  if (!notification_area_) notification_area_ = std::make_unique<NotificationAreaWatch>();
  if (!notification_area_->Present()) return false;
  // From here on the toolkit's icon follows the notification area by itself; watching on
  // would only cost time whenever the bus or a panel is busy.
  notification_area_.reset();
  return true;
}

void QtBackend::WaitForNotificationArea(std::uint32_t timeout_ms) {
  // Whatever may bring a notification area (the watcher's signals and answers, an X
  // tray's announcement) is an event that ends the wait.
  event_wait_->Wait(timeout_ms, {});
}

void QtBackend::EndProcess(int exit_code) {
  // Now, without unwinding: the windows are gone and the settings are saved.
  std::fflush(nullptr);
  ::_exit(exit_code);
}

}  // namespace ui::qt
