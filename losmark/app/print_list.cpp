/*
 * Prints a list of text lines as a single page, on the default printer or into a PDF named by an
 * environment variable. PrintPasswordList picks the output, scales the painter to the layout units
 * and draws the heading and then the lines through DrawLine until the page is full. A missing
 * printer, a file that cannot be created or a job that does not start ends it with an exception
 * before anything is drawn.
 */
#include "losmark/app/print_list.h"

#include "losmark/app/version.h"
#include "losmark/core/errors.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace losmark {

namespace {

// The page is laid out in units of 0.1 mm from the printable area's top left.
constexpr double kUnitsPerInch = 254.0;

void CreateOwnerOnly(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw InOutError(errno);
  // The mode given to open() applies only to a file it creates; one that already exists gets its
  // rights here.
  const bool ok = ::fchmod(fd, 0600) == 0;
  // Saved first, because close() may overwrite errno.
  const int code = errno;
  ::close(fd);
  if (!ok) throw InOutError(code);
}

void DrawLine(QPainter& painter, int height, int x, int y, const QString& text) {
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(height);
  painter.setFont(font);
  painter.drawText(QRectF(x, y, 100000, height * 2), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

}  // namespace

void PrintPasswordList(const QStringList& lines) {
  const QString target = qEnvironmentVariable("LOSMARK_PRINT_TO");
  // Declared before the painter and so destroyed after it, also when an exception leaves the
  // function.
  std::unique_ptr<QPrinter> printer;
  if (!target.isEmpty()) {
    CreateOwnerOnly(target);
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(target);
  } else {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) throw PrinterError("Zur Zeit ist kein Standard-Drucker gewählt");
    printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  }
  printer->setFullPage(false);
  printer->setDocName(QStringLiteral("Losmark"));

  QPainter painter;
  if (!painter.begin(printer.get())) throw PrinterError("Der Druckauftrag konnte nicht gestartet werden");
  // At 600 dpi one unit is 600 / 254 = 2.36 device pixels.
  const double scale = printer->resolution() / kUnitsPerInch;
  painter.scale(scale, scale);
  const double bottom = printer->pageRect(QPrinter::DevicePixel).height() / scale;

  DrawLine(painter, 55, 250, 130, QStringLiteral("Losmark ") + ShortVersion() + QStringLiteral(" - Kennwort-Liste"));
  DrawLine(painter, 40, 250, 180, QStringLiteral("Der Kennwortgenerator mit integrierter Kennwortverwaltung"));
  painter.setPen(QPen(Qt::black, 2));
  painter.drawLine(QPointF(250, 240), QPointF(1300, 240));
  DrawLine(painter, 30, 250, 270, QStringLiteral("[Zusatzinfos]"));
  DrawLine(painter, 30, 250, 310, QStringLiteral("Benutzername=Losmark-Kennwort   {allgemeines Kennwort}"));
  int y = 390;  // after the empty line at 350
  for (const QString& line : lines) {
    // With bottom at 2700 the last line starts at 390 + 57 * 40 = 2670, so 58 lines fit.
    if (y + 30 > bottom) break;  // one page only
    DrawLine(painter, 30, 250, y, line);
    y += 40;
  }
  painter.end();
}

}  // namespace losmark
