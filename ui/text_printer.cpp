/*
 * Turns a text into one print job: the target printer is chosen first, then the text is split and
 * drawn line by line. The shared printer lives until the program ends, so settings confirmed in a
 * dialog on it carry over to later jobs. The dialog itself sits behind a replaceable pointer,
 * which is not owned here.
 */
#include "ui/text_printer.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <cstdlib>
#include <memory>

#include "engine/common/messages.h"
#include "engine/common/result_codes.h"
#include "ui/display_text.h"

QStringList SplitTextLines(const QString& text) {
  QStringList lines;
  QString current;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines << current;
      current.clear();
      // Skips the LF of a CR LF pair so it ends one line, not two: "A\r\n\r\nB" gives "A", "",
      // "B".
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) lines << current;
  return lines;
}

QPrinter& SharedPrinter() {
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

namespace {
IPrintDialogs* printDialogs = nullptr;
}

bool TQtPrintDialogs::Confirm(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

IPrintDialogs& PrintDialogs() {
  static TQtPrintDialogs qtDialogs;
  return printDialogs ? *printDialogs : qtDialogs;
}

// Null brings the Qt dialog back; an installed object must outlive its use.
void SetPrintDialogs(IPrintDialogs* dialogs) { printDialogs = dialogs; }

int PrintTextWithQt(const std::string& text) {
  const char* target = std::getenv("DVWIN_PRINT_TO");
  // A variable that is set but empty counts as unset.
  const bool toFile = target && *target;
  std::unique_ptr<QPrinter> pdf;
  if (toFile) {
    pdf = std::make_unique<QPrinter>(QPrinter::HighResolution);
    pdf->setOutputFormat(QPrinter::PdfFormat);
    pdf->setOutputFileName(QString::fromLocal8Bit(target));
  }
  QPrinter& printer = toFile ? *pdf : SharedPrinter();
  printer.setDocName(FromDisplayText(ApplicationTitle()));
  QPainter painter;
  if (!painter.begin(&printer)) return toFile ? rc::WriteError : rc::GeneralFailure;
  QFont font(QStringLiteral("Courier New"));
  font.setPointSize(12);
  painter.setFont(font);
  const QFontMetrics metrics = painter.fontMetrics();
  const QStringList lines = SplitTextLines(FromDisplayText(text));
  // drawText takes the baseline, hence the ascent: with height 20 and ascent 16 the lines sit at y
  // 16, 36, 56.
  for (qsizetype i = 0; i < lines.size(); ++i)
    painter.drawText(0, static_cast<int>(i) * metrics.height() + metrics.ascent(), lines[i]);
  return painter.end() ? rc::Ok : (toFile ? rc::WriteError : rc::GeneralFailure);
}
