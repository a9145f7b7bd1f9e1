#pragma once

#include "losmark/app/app_context.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Ui {
class TForm2;
}

namespace losmark {

class UpDown;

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

  void Button4Click();   // derive
  void Button6Click();   // name transformer
  void Button11Click();  // stop the countdown
  void Timer1Timer();
  void ComboBox3Change();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  bool FormKeyPress(int key);
  void connectOptionBoxes();
  void connectGeneratorTab();
  void setSavingControls(bool savingOn);
  void showOutputHidden(bool hidden);
  void LengthChange(QLineEdit* edit, UpDown* upDown, QLineEdit* other, UpDown* otherUpDown);
  void openEntries(const QString& section);
  void setBoxFromOption(QCheckBox* box, const QString& key);
  void writeOptionWhileSaving(const QString& key, bool on);

  AppContext& ctx_;
};

}  // namespace losmark
