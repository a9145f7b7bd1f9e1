// The output window of command-line mode: a read-only text area and one button.
#pragma once
#include <QWidget>
#include <memory>
#include <string>

namespace Ui {
class TFCommandLine;
}
class QPlainTextEdit;
class QPushButton;

class TFCommandLine : public QWidget {
  Q_OBJECT

 public:
  // Centred on the screen; shown by the caller.
  explicit TFCommandLine(QWidget* parent = nullptr);
  ~TFCommandLine() override;

  // Appends one line, in display form (CP1252).
  void AppendLine(const std::string& displayText);
  // Button caption in stored form.
  void SetButtonCaption(const std::string& storedText);
  // True once the window was closed (by its button or otherwise).
  bool Closed() const { return closed_; }

  QPlainTextEdit* FOutput = nullptr;
  QPushButton* FBClose = nullptr;

 signals:
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void FormCloseClick();

 private:
  void FormCreate();
  std::unique_ptr<Ui::TFCommandLine> ui_;
  bool closed_ = false;
};
