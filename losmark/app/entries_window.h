#pragma once

#include "losmark/app/app_context.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm7;
}

namespace losmark {

// The entries window: the remembered entries of one section of the settings.
class TForm7 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm7(AppContext& ctx, QWidget* parent = nullptr);
  ~TForm7() override;

  std::unique_ptr<Ui::TForm7> ui;

  // Shows the window with the keys of section ("Benutzername", "Zusatzinfos" or
  // "Name/Kennwort"); the caption names the section.
  void ShowSection(const QString& section);
  // "Löschen" works only while saving is on.
  void setDeleteEnabled(bool enabled);

  void Button3Click();  // select: the chosen entries go into the main dialog
  void Button2Click();  // delete the selected keys

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppContext& ctx_;
};

}  // namespace losmark
