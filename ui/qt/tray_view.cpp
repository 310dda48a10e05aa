#include "ui/qt/tray_view.h"

#include <QApplication>
#include <QPointer>

#include "ui/qt/images.h"

namespace ui::qt {

TrayView::TrayView(TrayIcon& tray, std::function<QWidget*()> owner_window)
    : tray_(tray), owner_window_(std::move(owner_window)) {
  BuildMenu();
  if (!menu_.isEmpty()) icon_.setContextMenu(&menu_);
  ShowPicture();
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_,
                   [this](QSystemTrayIcon::ActivationReason reason) { Activated(reason); });
  if (tray_.visible) icon_.show();
}

void TrayView::ShowPicture() {
  const int index = tray_.IconIndex();
  if (tray_.icons && index >= 0 && index < static_cast<int>(tray_.icons->images.size())) {
    icon_.setIcon(PictureIcon(tray_.icons->images[static_cast<std::size_t>(index)]));
  } else {
    icon_.setIcon(QIcon());
  }
}

void TrayView::BuildMenu() {
  if (!tray_.popup_menu) return;
  for (MenuItem* item : tray_.popup_menu->items) {
    if (item->IsSeparator()) {
      menu_.addSeparator();
      continue;
    }
    QAction* action = menu_.addAction(QString::fromStdString(item->caption));
    // The handler runs from the event loop, once the menu has closed.
    QPointer<QMenu> alive(&menu_);
    QObject::connect(action, &QAction::triggered, &menu_, [item, alive] {
      QMetaObject::invokeMethod(
          qApp,
          [item, alive] {
            if (alive) item->UserClick();
          },
          Qt::QueuedConnection);
    });
  }
}

void TrayView::Activated(QSystemTrayIcon::ActivationReason reason) {
  if (reason != QSystemTrayIcon::DoubleClick) return;
  if (QWidget* window = owner_window_(); window && window->isMinimized()) {
    window->showNormal();
  }
  TrayIcon* tray = &tray_;
  QPointer<QSystemTrayIcon> alive(&icon_);
  QMetaObject::invokeMethod(
      qApp,
      [tray, alive] {
        if (alive) tray->UserRestore();
      },
      Qt::QueuedConnection);
}

}  // namespace ui::qt
