#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace losmark::platform {

// The program's icon in the notification area.
class TrayIcon : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The menu opens on the right button; the icon does not own it.
  virtual void add(const QIcon& icon, const QString& tip, QMenu* menu) = 0;
  virtual void remove() = 0;
  virtual bool isShown() const = 0;
  // The desktop has a notification area that can hold the icon.
  virtual bool available() const = 0;

 signals:
  void doubleClicked();
};

class SystemTrayIcon : public TrayIcon {
  Q_OBJECT
 public:
  explicit SystemTrayIcon(QObject* parent = nullptr);
  ~SystemTrayIcon() override;
  void add(const QIcon& icon, const QString& tip, QMenu* menu) override;
  void remove() override;
  bool isShown() const override;
  bool available() const override;

 private:
  QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace losmark::platform
