// The restart prompt shown at the end after a table was written.
#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class RebootDialog;
}

class TFReboot : public QDialog {
  Q_OBJECT

 public:
  explicit TFReboot(QWidget* parent = nullptr);
  ~TFReboot() override;

 private:
  std::unique_ptr<Ui::RebootDialog> ui_;
};

extern TFReboot* FReboot;
