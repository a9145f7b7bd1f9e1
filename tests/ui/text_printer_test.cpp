// Printing through Qt into a PDF file, checked with poppler's pdftotext and pdfinfo.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/common/system_services.h"
#include "engine/common/text_convert.h"
#include "ui/qt_hooks.h"
#include "ui/text_printer.h"

namespace {

// Returns what the program wrote to standard output, decoded as UTF-8. A program that cannot start
// or runs longer than 20 seconds gives an empty string, so the caller's check on the text fails.
// The exit code is not looked at.
QString Run(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(20000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Line of each word in pdftotext's bounding boxes: word -> top (yMin) on the page.
QMap<QString, double> WordTops(const QString& pdf) {
  QMap<QString, double> tops;
  const QString html = Run("pdftotext", {"-bbox", pdf, "-"});
  static const QRegularExpression word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re");
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    // A word that occurs twice keeps the top of its first occurrence.
    if (!tops.contains(m.captured(3))) tops.insert(m.captured(3), m.captured(2).toDouble());
  }
  return tops;
}

// The number is padded to three digits, so Lines(5) gives Zeile000 to Zeile004 and each line is
// one word that WordTops can use as a key.
QString Lines(int count) {
  QString text;
  for (int i = 0; i < count; ++i) text += QString("Zeile%1\r\n").arg(i, 3, 10, QChar('0'));
  return text;
}

}  // namespace

class TextPrinterTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    pdf_ = dir_.filePath("report.pdf");
    qputenv("DVWIN_PRINT_TO", pdf_.toLocal8Bit());
    InstallQtHooks();
  }
  // Without this, a file left by an earlier test would satisfy the checks that the PDF exists.
  void init() { QFile::remove(pdf_); }

  void splitsLinesAsAStringListDoes() {
    QCOMPARE(SplitTextLines("a\r\nb\nc\rd\r\n"), (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(SplitTextLines("a\n\nb"), (QStringList{"a", "", "b"}));
    // A single break ends one empty line, while the empty text below has no line at all.
    QCOMPARE(SplitTextLines("\n"), QStringList{""});
    QCOMPARE(SplitTextLines(""), QStringList{});
  }

  void printsEveryLineIntoThePdf() {
    const std::string text = Utf8ToCp1252("Festplatte 1\r\nGröße: 100 MB\r\n\r\nEnde");
    QCOMPARE(PrintText(text), 0);
    QVERIFY(QFile::exists(pdf_));
    const QString plain = Run("pdftotext", {"-layout", pdf_, "-"});
    const QStringList lines = plain.split('\n');
    // Guards the indexing of lines below.
    QVERIFY2(lines.size() >= 4, qPrintable(plain));
    QCOMPARE(lines[0].trimmed(), QString("Festplatte 1"));
    QCOMPARE(lines[1].trimmed(), QString::fromUtf8("Größe: 100 MB"));
    QVERIFY(plain.contains("Ende"));
    QVERIFY(Run("pdfinfo", {pdf_}).contains(QRegularExpression("Pages:\\s+1\\n")));
  }

  void linesAreOneFontHeightApartFromTheTop() {
    PrintText(Lines(5).toStdString());
    const QMap<QString, double> tops = WordTops(pdf_);
    QCOMPARE(tops.size(), 5);
    const double step = tops["Zeile001"] - tops["Zeile000"];
    QVERIFY(step > 10 && step < 20);  // 12 pt type, line height about 14 pt
    // Measured from the first line and not from the one before, so small deviations cannot add up:
    // Zeile004 must lie 4 steps below Zeile000, within half a point.
    for (int i = 2; i < 5; ++i)
      QVERIFY(qAbs(tops[QString("Zeile%1").arg(i, 3, 10, QChar('0'))] - tops["Zeile000"] - i * step) < 0.5);
    QVERIFY(tops["Zeile000"] < 3 * step);  // starts at the top of the page
  }

  void twoHundredLinesStayOnOnePage() {
    PrintText(Lines(200).toStdString());
    QVERIFY(Run("pdfinfo", {pdf_}).contains(QRegularExpression("Pages:\\s+1\\n")));
    const QMap<QString, double> tops = WordTops(pdf_);
    QVERIFY(tops.contains("Zeile000"));
    QVERIFY(tops.contains("Zeile040"));
    QVERIFY(tops.size() < 200);  // the rest lies below the page and is lost
  }

  void aTargetThatCannotBeWrittenIsReported() {
    qputenv("DVWIN_PRINT_TO", dir_.filePath("no/such/folder/report.pdf").toLocal8Bit());
    const int code = PrintText("Zeile");
    // Put back before the comparison, because a failing QCOMPARE leaves the function and the next
    // test would still print to the missing folder.
    qputenv("DVWIN_PRINT_TO", pdf_.toLocal8Bit());
    QCOMPARE(code, 101);
  }

  void emptyTextGivesAnEmptyJob() {
    QCOMPARE(PrintText(""), 0);
    // An empty text still produces a file, but one without words.
    QVERIFY(QFile::exists(pdf_));
    QCOMPARE(Run("pdftotext", {pdf_, "-"}).trimmed(), QString());
  }

 private:
  QTemporaryDir dir_;
  QString pdf_;
};

QTEST_MAIN(TextPrinterTest)
#include "text_printer_test.moc"
