// The about box ("Info über").
#pragma once
#include <QColor>
#include <QDialog>
#include <QImage>
#include <memory>

namespace Ui {
class AboutDialog;
}

// Every pixel of the colour of the picture's bottom-left pixel takes the given colour.
QImage ReplaceBackground(QImage image, const QColor& colour);

class TFAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TFAbout(QWidget* parent = nullptr);
  ~TFAbout() override;

  void FURLClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ArrangeLayout();
  std::unique_ptr<Ui::AboutDialog> ui_;
};

extern TFAbout* FAbout;
