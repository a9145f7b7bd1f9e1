#pragma once

#include "losmark/app/app_context.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm5;
}

namespace losmark {

// The info window: the licence agreement, with the maker's contact card beneath it.
class TForm5 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm5(AppContext& ctx, QWidget* parent = nullptr);
  ~TForm5() override;

  std::unique_ptr<Ui::TForm5> ui;

  // Hides the licence text, which uncovers the contact card; closing shows it again.
  void HideMemo();
  // "mailto:" + the maker's address + the subject, percent-encoded.
  static QString MailLink();
  void Label7Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppContext& ctx_;
};

}  // namespace losmark
