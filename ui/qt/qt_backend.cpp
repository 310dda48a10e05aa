#include "ui/qt/qt_backend.h"

#include <unistd.h>

#include <QMessageBox>
#include <QStyleFactory>
#include <cstdio>

#include "platform/tick_count.h"
#include "ui/form.h"
#include "ui/qt/event_wait.h"
#include "ui/qt/form_view.h"
#include "ui/qt/modal_guard.h"

namespace ui::qt {

QtBackend::QtBackend(int& argc, char** argv)
    : application_(std::make_unique<QApplication>(argc, argv)) {
  // The font stand-ins were measured with this style's check marks and button frames;
  // a desktop's own style may need more room than the small controls have.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
    QApplication::setStyle(style);
  }
  // Closing and hiding windows is the model's business; it ends the program itself.
  QApplication::setQuitOnLastWindowClosed(false);
  modal_guard_ = std::make_unique<ModalGuard>();
}

QtBackend::~QtBackend() {
  views_.clear();
  modal_guard_.reset();
  application_.reset();
}

void QtBackend::FormRealised(Form& form) { views_[&form] = std::make_unique<FormView>(form); }

void QtBackend::FormDestroyed(Form& form) {
  ModalChanged(form, false);
  views_.erase(&form);
}

void QtBackend::Changed(Component& component, Property what) {
  const auto found = views_.find(&component.Owner());
  if (found != views_.end()) found->second->Changed(component, what);
}

void QtBackend::ModalChanged(Form& form, bool modal) {
  std::erase(modal_forms_, &form);
  if (modal) modal_forms_.push_back(&form);
  QWidget* window = nullptr;
  if (!modal_forms_.empty()) {
    const auto found = views_.find(modal_forms_.back());
    if (found != views_.end()) window = found->second->Window();
  }
  modal_guard_->SetModalWindow(window);
}

std::uint32_t QtBackend::TickCount() { return platform::TickCount(); }

void QtBackend::ProcessMessages() { ProcessWaitingEvents(); }

void QtBackend::WaitAndProcess(std::optional<std::uint32_t> timeout_ms,
                               std::span<const WaitFd> fds) {
  WaitForEvents(timeout_ms, fds);
}

DialogResult QtBackend::MessageBox(const MessageBoxRequest& request) {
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

void QtBackend::EndProcess(int exit_code) {
  // Now, without unwinding: the windows are gone and the settings are saved.
  std::fflush(nullptr);
  ::_exit(exit_code);
}

}  // namespace ui::qt
