#pragma once

#include "losmark/app/app_context.h"
#include "losmark/core/settings_ini.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm3;
}

namespace losmark {

// The password-list window: derives several passwords and collects them in a list held
// in memory only, which can be copied or printed on one page.
class TForm3 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm3(AppContext& ctx, QWidget* parent = nullptr);
  ~TForm3() override;

  std::unique_ptr<Ui::TForm3> ui;
  std::unique_ptr<TSettingsIni> PrintListIni;  // from showing to closing
  int DeriveOnly = 0;

  void CopyEntryListsToListForm();
  void Button4Click();  // derive and add
  void Button1Click();  // derive only
  void Button5Click();  // copy
  void Button2Click();  // print
  void ComboBox3Change();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void showList();

  AppContext& ctx_;
};

}  // namespace losmark
