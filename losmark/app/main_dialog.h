#pragma once

#include "losmark/app/app_context.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace Ui {
class TForm2;
}

namespace losmark {

class UpDown;

// New items for an entry box; the typed text stays and no change is signalled.
void setItemsKeepingText(QComboBox* box, const QStringList& items);

// The main dialog: derivation, the name and random generators, options and help.
// Closing it only hides it; the program goes on in the notification area.
class TForm2 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm2(AppContext& ctx, QWidget* parent = nullptr);
  ~TForm2() override;

  std::unique_ptr<Ui::TForm2> ui;
  QTimer* Timer1;
  int CountdownSeconds = 60;

  // Refills the three entry lists from the settings; typed texts stay.
  void ReloadEntryLists();
  // A random password from the generator settings of the second tab.
  QString GenerateRandomPassword();

  // The fields of a window that derives: the main dialog or the password list.
  struct DerivationFields {
    QWidget* window;  // shows the messages
    QComboBox* info;
    QComboBox* user;
    QLineEdit* general;
    QLineEdit* output;
    std::function<void()> afterReload;  // after the entry lists were reloaded
  };
  // Inputs, remembered entries (under this dialog's boxes and saving switch) and the
  // checks of a derivation; the password, or nothing after a failed check.
  std::optional<QString> DeriveFromFields(const DerivationFields& fields);
  // Linked mode: userBox gets the user name remembered with info (default: its own text);
  // the name is remembered and this dialog's user names are reloaded.
  void LinkedLookUp(const QString& info, QComboBox* userBox);

  void Button4Click();   // derive
  void Button6Click();   // name transformer
  void Button11Click();  // stop the countdown
  void Timer1Timer();
  void ComboBox3Change();

  // Settings and help commands.
  void Button10Click();  // delete all settings and entries
  void Button18Click();  // desktop shortcut
  void Button9Click();   // uninstall
  void Button14Click();  // help
  void Button19Click();  // help on the active tab
  void Button16Click();  // feedback page
  void Button17Click();  // FAQ
  void Label20Click();   // home page
  void Image2DblClick(); // contact card
  // The local help file's address when it exists, else the online help; anchor may be empty.
  QString HelpAddress(const QString& anchor) const;
  static QString FeedbackAddress();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void fitTabCaptions();
  bool FormKeyPress(int key);
  void connectOptionBoxes();
  void connectGeneratorTab();
  void connectCommands();
  void CreateDesktopLink(const QString& target);
  void enableAndShow();
  void setSavingControls(bool savingOn);
  void showOutputHidden(bool hidden);
  void LengthChange(QLineEdit* edit, UpDown* upDown, QLineEdit* other, UpDown* otherUpDown);
  void openEntries(const QString& section);
  void setBoxFromOption(QCheckBox* box, const QString& key);
  void writeOptionWhileSaving(const QString& key, bool on);

  AppContext& ctx_;
  bool centred_ = false;
};

}  // namespace losmark
