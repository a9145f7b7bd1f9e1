// A table report printed through the Qt printer into DVWIN_PRINT_TO, read back with pdftotext.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/tables/partition_table.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"
#include "ui/qt_hooks.h"
#include "ui/qt_translation.h"

class TableReportTest : public QObject {
  Q_OBJECT

 private slots:
  void printedReportReadsBackLineByLine() {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    qputenv("DVWIN_PRINT_TO", pdf.toLocal8Bit());
    InstallQtHooks();
    InstallQtTranslation();  // as the program starts: Qt German, the report's numbers as they are
    dvtest::TempDisks disks({dvtest::DiskSpec{100, 16, 63}});
    dvtest::PartitionImageBuilder({16, 63}).Primary(1, 0x06, 63, 10 * 1008 - 1, true).WriteTo(disks.ImagePath(0));
    std::uint8_t restart = 0;
    TResult err = 99;
    auto table = TPartitionTable::Create(0, 0x80, 63, 100 * 1008 - 1, &restart, err);
    QCOMPARE(int(err), 0);
    QCOMPARE(int(table->PrintTable()), 0);

    QProcess tool;
    tool.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(tool.waitForFinished(20000));
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    QStringList lines;
    // pdftotext keeps the words of a line, not every blank between them.
    for (const QString& l : text.split('\n'))
      if (!l.trimmed().isEmpty()) lines << l.simplified();
    QVERIFY2(lines.size() >= 8, qPrintable(text));
    QVERIFY(QRegularExpression(R"(^Date :\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$)").match(lines[1]).hasMatch());
    QCOMPARE(lines[2], QString("Disk 0:"));
    QCOMPARE(lines[3], QString("CHS Mode: 100 Cylinders, 16 Heads, 63 Sectors/Track. = 49 MB"));
    QCOMPARE(lines[4], QString("LBA Mode: 100800 Sectors = 49 MB"));
    QCOMPARE(lines[5], QString("Partition        -----Begin----    ------End-----     Start       Num").simplified());
    QCOMPARE(lines[6], QString("Sector    # Boot  Cyl Head Sect ID  Cyl Head Sect      Sect     Sects").simplified());
    QCOMPARE(lines[7], QString("--------- - ---- ---- ---- ---- -- ---- ---- ---- --------- ---------").simplified());
    QCOMPARE(lines[8], QString("0 1   80    0    1    1 06    9   15   63        63     10017").simplified());

    // A print job that cannot start is the result.
    qputenv("DVWIN_PRINT_TO", dir.filePath("missing/report.pdf").toLocal8Bit());
    QCOMPARE(int(table->PrintTable()), 101);
  }
};

QTEST_MAIN(TableReportTest)
#include "table_report_test.moc"
