#pragma once

#include "losmark/app/app_context.h"

#include <QWidget>

#include <memory>

class QMenu;
class QAction;
class QTimer;

namespace Ui {
class TForm1;
}

namespace losmark {

// The desktop has a notification area for the program's icon.
bool HasNotificationArea(const AppContext& ctx);
// Hides a window behind the notification-area icon; without a notification area nothing
// could bring it back, so it is minimised instead.
void HideBehindTrayIcon(const AppContext& ctx, QWidget* window);

// The splash and tray window, the program's main form: it shows the splash picture for
// four seconds, then lives hidden behind the notification-area icon and its menu, owns
// the three hot keys, and loads and saves the settings at start and exit.
class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(AppContext& ctx, QWidget* parent = nullptr);
  ~TForm1() override;

  // Another copy of the program runs: this one must end at once, silently.
  bool isSecondCopy() const { return secondCopy_; }

  std::unique_ptr<Ui::TForm1> ui;
  QMenu* PopupMenu1;
  QAction* Anzeigen;
  QAction* Beenden;
  QTimer* Timer1;
  int SplashTicks = 0;
  int HotKeyInfoId = 0;
  int HotKeyUserId = 0;
  int HotKeyPasswordId = 0;

  void Timer1Timer();
  void WMHotKey(int id);
  void AnzeigenClick();
  void AddTrayIcon();
  void RemoveTrayIcon();

 signals:
  // The window has closed the normal way; the program ends.
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  bool FormClose();
  void showMainDialog();

  AppContext& ctx_;
  bool secondCopy_ = false;
  bool shown_ = false;
};

}  // namespace losmark
