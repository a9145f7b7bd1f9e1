/*
 * Wraps one QSystemTrayIcon, created by the first add and deleted by remove; a null icon_ means
 * there is none.
 */
#include "losmark/app/platform/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace losmark::platform {

SystemTrayIcon::SystemTrayIcon(QObject* parent) : TrayIcon(parent) {}

SystemTrayIcon::~SystemTrayIcon() { remove(); }

void SystemTrayIcon::add(const QIcon& icon, const QString& tip, QMenu* menu) {
  // A repeated add updates the existing icon and does not connect the double click twice.
  if (!icon_) {
    icon_ = new QSystemTrayIcon(this);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::DoubleClick) emit doubleClicked();
    });
  }
  icon_->setIcon(icon);
  icon_->setToolTip(tip);
  // QSystemTrayIcon does not take ownership of the menu.
  icon_->setContextMenu(menu);
  // Without a notification area this does nothing, which is all the program needs.
  icon_->show();
}

void SystemTrayIcon::remove() {
  if (!icon_) return;
  icon_->hide();
  delete icon_;
  // Lets a later add build a new icon and makes a second remove harmless.
  icon_ = nullptr;
}

bool SystemTrayIcon::isShown() const { return icon_ && icon_->isVisible(); }

bool SystemTrayIcon::available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace losmark::platform
