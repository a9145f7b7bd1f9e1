/*
 * Builds the about box, fits its panels to the text and opens the web address on a click. The
 * constructor sets fonts and texts first and arranges the layout last, because the label sizes
 * depend on both. The address is a plain label, so an event filter turns a left click on it into
 * the call that opens it. Each time the program shows the box, it is centred on the screen again.
 */
#include "ui/dialogs/about_dialog.h"

#include <QMouseEvent>
#include <QShowEvent>

#include "engine/common/messages.h"
#include "ui/dialog_frame.h"
#include "ui/dialogs/about_settings.h"
#include "ui/standins/shell.h"
#include "ui/window_text.h"
#include "ui_about_dialog.h"

TFAbout* FAbout = nullptr;

namespace {
constexpr int kCopyrightDesignTop = 192;
constexpr int kCopyrightTop = 128;
}  // namespace

QImage ReplaceBackground(QImage image, const QColor& colour) {
  if (image.isNull()) return image;
  // In ARGB32 pixel() and setPixel() both deal in colour values; in an indexed picture setPixel()
  // would expect a palette index.
  image = image.convertToFormat(QImage::Format_ARGB32);
  // Read before the loop, because the loop overwrites this pixel too, and the rest of the bottom
  // row must still be compared with the old colour.
  const QRgb background = image.pixel(0, image.height() - 1);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == background) image.setPixel(x, y, colour.rgba());
  return image;
}

TFAbout::TFAbout(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::AboutDialog>()) {
  ui_->setupUi(this);
  setWindowTitle(UiText("Info über"));

  const QColor panel = ui_->FPLogo->palette().color(ui_->FPLogo->backgroundRole());
  ui_->FLogo->setPixmap(QPixmap::fromImage(ReplaceBackground(QImage(":/pictures/logo"), panel)));

  QFont header("Arial");
  header.setPixelSize(21);
  header.setBold(true);
  ui_->FPrgHeader->setFont(header);
  ui_->FPrgHeader->setStyleSheet("color: black");
  QFont name("Arial");
  name.setPixelSize(23);
  name.setBold(true);
  name.setItalic(true);
  ui_->FPrgName->setFont(name);
  ui_->FPrgName->setStyleSheet("color: red");
  QFont link = ui_->FPrgURL->font();
  link.setUnderline(true);
  ui_->FPrgURL->setFont(link);
  ui_->FPrgURL->setStyleSheet("color: blue");
  ui_->FPrgURL->setCursor(Qt::PointingHandCursor);
  ui_->FPrgURL->installEventFilter(this);

  ui_->FPrgHeader->setText(UiText("Halvoreth"));
  ui_->FPrgName->setText(UiText("Dorvane"));
  ui_->FPrgVersion->setText(UiText("Version: 1.39"));
  ui_->FPrgURL->setText(QString::fromUtf8(kMakerWebAddress));
  ui_->FCopyDate->setText(UiText(kCopyrightDate));
  ui_->FCopyName->setText(UiText(kCopyrightName));
  ui_->FBOk->setText(UiText("OK"));
  connect(ui_->FBOk, &QPushButton::clicked, this, &QDialog::accept);
  ArrangeLayout();
}

TFAbout::~TFAbout() = default;

void TFAbout::ArrangeLayout() {
  ensurePolished();  // the labels' fonts and style sheets decide their widths
  // Each program label as large as its text; one that grew taller pushes those below it down.
  int below = 0;
  for (QLabel* label : {ui_->FPrgHeader, ui_->FPrgName, ui_->FPrgVersion, ui_->FPrgURL}) {
    const QSize hint = label->sizeHint();
    // A label moves down only if the one above now reaches into it: with the upper label ending at
    // 40, a label designed at 36 goes to 40 and one at 50 stays.
    label->setGeometry(label->x(), std::max(label->y(), below), hint.width(), std::max(label->height(), hint.height()));
    below = label->y() + label->height();
  }
  // Taken before the header is centred below, which changes its x.
  const int margin = ui_->FPrgHeader->x();
  const int widest =
      std::max({ui_->FPrgName->width(), ui_->FPrgHeader->width(), ui_->FPrgURL->width()});
  QFrame* program = ui_->FPProgram;
  program->resize(widest + 2 * margin, program->height());
  for (QLabel* label : {ui_->FPrgHeader, ui_->FPrgName})  // centred in the panel
    label->move((program->width() - label->width()) / 2, label->y());

  ui_->FPCopyright->setGeometry(ui_->FPCopyright->x(), kCopyrightTop, program->width(), ui_->FPCopyright->height());
  for (QLabel* label : {ui_->FCopyDate, ui_->FCopyName})  // within the panel, as narrow as it now is
    label->resize(ui_->FPCopyright->width() - 2 * label->x(), label->height());
  const int shift = kCopyrightDesignTop - kCopyrightTop;
  ui_->FPLine2->move(ui_->FPLine2->x(), ui_->FPLine2->y() - shift);
  ui_->FBOk->move(ui_->FBOk->x(), ui_->FBOk->y() - shift);

  const int logoMargin = ui_->FPLogo->x();
  // The dialog ends as far right of the program panel as the logo panel starts from the left edge;
  // the button and the line are then aligned to that width.
  const int width = program->x() + program->width() + logoMargin;
  ui_->FBOk->move(width - ui_->FBOk->width() - logoMargin, ui_->FBOk->y());
  ui_->FPLine2->setGeometry(ui_->FPLine2->x(), ui_->FPLine2->y(),
                            ui_->FBOk->x() + ui_->FBOk->width() - ui_->FPLine2->x(), ui_->FPLine2->height());
  resize(width, height() - shift);
  // Has to come last, since it fixes the dialog at the size it has now.
  UseFixedDialogFrame(this);
}

void TFAbout::FURLClick() {
  const QString address = ui_->FPrgURL->text();
  if (Shell().Execute("Open", address, "0") < 32) {
    const QString text = UiText("Die Datei ") + address + UiText(" kann nicht geöffnet werden!");
    ShowMessageBox(Utf8ToCp1252(text.toStdString()), mbkind::Error, mbbtn::OK);
  }
}

void TFAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the screen at every show, not over the main window as a dialog would be.
  if (!event->spontaneous()) CentreOnScreen(this);
}

bool TFAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->FPrgURL && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    FURLClick();
    // The release is used up here and does not reach the label.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
