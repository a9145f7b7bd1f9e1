#pragma once

#include "losmark/app/app_context.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QTemporaryDir;

namespace Ui {
class TForm4;
}

namespace losmark {

namespace platform {
class THTTPGet;
}

// The update window: asks the maker's web server for the newest version and offers its
// download page.
class TForm4 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm4(AppContext& ctx, QWidget* parent = nullptr);
  ~TForm4() override;

  std::unique_ptr<Ui::TForm4> ui;
  platform::THTTPGet* HTTPGet1;
  QString UpdateTempFile;
  QStringList UpdateInfo;

  void HTTPGet1Progress(qint64 totalSize, qint64 received);
  void HTTPGet1DoneFile();
  void HTTPGet1Error();
  void Button1Click();  // download page
  void Button2Click();  // close

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormShow();
  void showError();
  void hideLabels();
  void removeTempFile();

  AppContext& ctx_;
  std::unique_ptr<QTemporaryDir> tempFolder_;
};

}  // namespace losmark
