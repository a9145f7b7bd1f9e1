/*
 * Shows lines of text above the life of a single button, in a window placed at the centre of the
 * primary screen. The constructor builds the widgets and ends with FormCreate, which needs them
 * for the font and the caption. The button only calls close(), so every way of closing passes
 * through closeEvent, where the flag is set and closed() is emitted.
 */
#include "ui/start/command_line_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "engine/common/text_convert.h"
#include "ui/display_text.h"
#include "ui_command_line_window.h"

namespace {

QFont OutputFont() {
  QFont font = QFontDatabase::families().contains("Courier New") ? QFont("Courier New")
                                                                  : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(8);
  return font;
}

}  // namespace

TFCommandLine::TFCommandLine(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TFCommandLine>()) {
  ui_->setupUi(this);
  FOutput = ui_->FOutput;
  FBClose = ui_->FBClose;
  connect(FBClose, &QPushButton::clicked, this, &TFCommandLine::FormCloseClick);
  FormCreate();
}

TFCommandLine::~TFCommandLine() = default;

void TFCommandLine::FormCreate() {
  setWindowTitle(FromDisplayText(OemToAnsiText(Oem("Halvoreth Dorvane"))));
  SetButtonCaption(Oem("Abbruch"));
  FOutput->setFont(OutputFont());
  // Placed here rather than by a window manager, which may not exist.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void TFCommandLine::AppendLine(const std::string& displayText) { FOutput->appendPlainText(FromDisplayText(displayText)); }

// Stored text is in the OEM character set and is converted first. AppendLine skips that step
// because its text is already in display form.
void TFCommandLine::SetButtonCaption(const std::string& storedText) {
  FBClose->setText(FromDisplayText(OemToAnsiText(storedText)));
}

void TFCommandLine::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Puts the keyboard on the button rather than in the text area each time the window is shown.
  FBClose->setFocus();
}

void TFCommandLine::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // A refused close leaves the window open and the flag unset. The flag is set before the signal,
  // so a receiver already sees Closed() as true.
  if (!event->isAccepted()) return;
  closed_ = true;
  emit closed();
}

void TFCommandLine::FormCloseClick() { close(); }
