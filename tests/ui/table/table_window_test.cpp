// The table window: rows read from images (checked against sfdisk), the disk bar, the End key,
// the close query and the close result.
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QTreeWidget>
#include <QtTest>
#include <cmath>

#include "engine/tables/extended_partition_table.h"
#include "engine/tables/table_text.h"
#include "support/first_track_builder.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"
#include "support/ui_doubles.h"
#include "ui/qt_translation.h"
#include "ui/standins/registry.h"
#include "ui/table/table_window.h"

using namespace dvtest;

namespace {

// FormatSize returns Windows-1252 bytes, so they are converted to UTF-8 before QString reads them;
// expected sizes then compare equal to the window's cells.
QString Size(double bytes) { return QString::fromStdString(Cp1252ToUtf8(FormatSize(bytes))); }

// Takes as many cells as the list has columns, so a comparison against a whole row also checks the
// column count. The row must exist, because topLevelItem gives null for an index out of range.
QStringList RowTexts(QTreeWidget* list, int row) {
  QStringList texts;
  for (int c = 0; c < list->columnCount(); ++c) texts << list->topLevelItem(row)->text(c);
  return texts;
}

// The row an sfdisk partition must give: start and end cylinders from sfdisk's start and size.
QStringList ExpectedCells(const ToolPartition& p, std::uint32_t cylinderSectors) {
  // The last sector is start + size - 1; without the -1 a partition ending on a cylinder boundary
  // would show one cylinder too many. With 16065 sectors per cylinder, start 63 and size 160587
  // give 63 / 16065 = 0 and 160649 / 16065 = 9. The size becomes a double before the
  // multiplication by 512, so the product is not formed in integers.
  return {QString::number(p.Start / cylinderSectors), "-", QString::number((p.Start + p.Size - 1) / cylinderSectors),
          Size(static_cast<double>(p.Size) * 512)};
}

// Frees the windows before the tables they show (declared after the tables).
struct WindowsFirst {
  // A reference to the fixture's own pointer, so the reset empties area_ itself and the one in
  // cleanup() then finds nothing to free. Locals are destroyed in reverse order, also when a
  // failed QCOMPARE returns early, so a guard declared after the tables always runs before they
  // go.
  std::unique_ptr<QMdiArea>& area;
  ~WindowsFirst() { area.reset(); }
};

}  // namespace

// Runs real table windows inside an MDI area and reads back their cells, panels and results.
// Tables come either from disk images or from a MemoryTable filled by the test. The window kind is
// 0 for an MBR, 1 for the boot manager's list and 2 for logical drives.
class TableWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // As the program starts: Qt's widgets in German; the rows' numbers stay as they are.
  void initTestCase() { InstallQtTranslation(); }
  // Qt Test calls this before each test function and again before each data row, so no row sees
  // the registry values or windows of the one before.
  void init() {
    registry_ = std::make_unique<TMemoryRegistry>();
    MainRegistry = registry_.get();
    area_ = std::make_unique<QMdiArea>();
    area_->resize(800, 600);
    area_->show();
  }
  void cleanup() {
    area_.reset();  // also when a test failed early
    // The global only borrows the object in registry_. It is cleared after the windows are gone
    // and before the next init() replaces that object, so it never dangles.
    MainRegistry = nullptr;
    // The flags are global and indexed by disk, so a window left open by one test would otherwise
    // still count as open in the next.
    TableWindowOpen.fill(false);
  }

  // Two geometries give cylinders of 16065 and 1008 sectors, so a cylinder size fixed in the code
  // would fail one of the rows.
  void mbrRowsMatchSfdisk_data() {
    QTest::addColumn<int>("heads");
    QTest::newRow("255 heads, 63 sectors") << 255;
    QTest::newRow("16 heads, 63 sectors") << 16;
  }
  void mbrRowsMatchSfdisk() {
    QFETCH(int, heads);
    const std::uint32_t cyl = heads * 63;
    // Drive C: is laid exactly over the first partition: from sector 63, cyl * 10 - 63 sectors
    // long, ending at cyl * 10 - 1. That match is what puts "(C:)" into the first row's name
    // below.
    TempDisks disks({DiskSpec{40, static_cast<std::uint16_t>(heads), 63}}, {LetterSpec{'C', 0, 63, cyl * 10 - 63}});
    PartitionImageBuilder image({static_cast<std::uint16_t>(heads), 63});
    // Primary takes the first and the last sector, both inclusive. The first partition starts at
    // sector 63, inside cylinder 0, while the others start on a cylinder boundary.
    image.Primary(0, 0x06, 63, cyl * 10 - 1, true)
        .Primary(1, 0xE4, cyl * 10, cyl * 20 - 1)
        .Primary(2, 0x2A, cyl * 20, cyl * 25 - 1);
    // The image has to be in the disk file before the bootstrap is built, because the window shows
    // the bootstrap's table.
    image.WriteTo(disks.ImagePath(0));
    disks.Restart();
    TResult err = rc::Ok;
    TBootstrap bootstrap(err);
    WindowsFirst windowsFirst{area_};
    QCOMPARE(int{err}, 0);
    TFPartitionTable* window = TFPartitionTable::Create(area_.get(), 0, 0x80, bootstrap.MBRTableCell(0x80), nullptr, &bootstrap.BMOnDisk);
    QVERIFY(window);
    QTreeWidget* list = window->ListView();
    // An MBR has four slots, so the window keeps four rows for three partitions, and the last one
    // must be blank.
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->headerItem()->text(1), QString("Aktiv"));
    const std::vector<ToolPartition> tool = SfdiskPartitions(disks.ImagePath(0));
    QCOMPARE(tool.size(), std::size_t{3});
    for (std::size_t i = 0; i < tool.size(); ++i) {
      const QStringList row = RowTexts(list, static_cast<int>(i));
      // Cells 2 to 5 are start, dash, end and size. The name, the active mark and the type are
      // checked separately, since sfdisk's values do not give their wording.
      QCOMPARE(row.mid(2, 4), ExpectedCells(tool[i], cyl));
      QCOMPARE(row[1], tool[i].Bootable ? QString("<A>") : QString());
    }
    QCOMPARE(RowTexts(list, 0)[0], QString("1. Partition (C:)"));
    QCOMPARE(RowTexts(list, 1)[6], QString("E4: SpeedStor extended"));
    QCOMPARE(RowTexts(list, 2)[6].trimmed(), QString("2A: ???"));
    QCOMPARE(RowTexts(list, 3), QStringList(7, QString()));
    QVERIFY(TableWindowOpen[0]);
    // Only "1. Festplatt" is compared, the first 12 characters, so the rest of the title may vary.
    QCOMPARE(window->windowTitle().left(12), QString("1. Festplatte").left(12));
  }

  void bootManagerListHasNoActiveColumn() {
    TempDisks disks({DiskSpec{40, 16, 63}});
    const TDriveInfo info = disks.Info(0);
    // ListEntry takes a start and a sector count, not a last sector. Entry 0 starts at 1008 and
    // has 5040 sectors, so it runs from cylinder 1 to (1008 + 5040 - 1) / 1008 = 5, as the row
    // below expects.
    FirstTrackBuilder::Installed(info)
        .ListEntry(0, 0x80, 63 * 16, 63 * 16 * 5, 0x06, "DOS")
        .ListEntry(1, 0x00, 63 * 16 * 6, 63 * 16 * 4, 0x0B, "")
        .WriteTo(disks, 0);
    disks.Restart();
    TResult err = rc::Ok;
    TBootstrap bootstrap(err);
    WindowsFirst windowsFirst{area_};
    QVERIFY(bootstrap.BMOnDisk[0]);
    TFPartitionTable* window = TFPartitionTable::Create(area_.get(), 1, 0x80, bootstrap.BMTableCell(0x80), nullptr, &bootstrap.BMOnDisk);
    QVERIFY(window);
    QTreeWidget* list = window->ListView();
    QCOMPARE(list->columnCount(), 6);
    // The list shows all 15 places, although only two are used.
    QCOMPARE(list->topLevelItemCount(), 15);
    QCOMPARE(RowTexts(list, 0), (QStringList{"1. DOS", "1", "-", "5", Size(63.0 * 16 * 5 * 512), "06: FAT 16"}));
    // An entry without a name falls back to its number and "Partition".
    QCOMPARE(RowTexts(list, 1)[0], QString("2. Partition"));
    // End goes to the last used entry.
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(window->FocusedRow(), 1);
  }

  void logicalDrivesShowOneFreeRow() {
    TempDisks disks({DiskSpec{60, 16, 63}});
    const std::uint32_t cyl = 16 * 63;
    PartitionImageBuilder image({16, 63});
    image.Primary(0, 0x05, cyl, cyl * 40 - 1);
    // Each logical drive starts 63 sectors after a cylinder boundary, which leaves a track in
    // front of it for its own partition table sector. The drives end at cylinder 29 while the
    // extended partition runs to cylinder 39, so free space remains behind them.
    image.Chain(cyl, {{cyl + 63, cyl * 10 - 1, 0x06}, {cyl * 10 + 63, cyl * 20 - 1, 0x0B}, {cyl * 20 + 63, cyl * 30 - 1, 0x06}});
    image.WriteTo(disks.ImagePath(0));
    disks.Restart();
    // The table gets this byte's address, so it is declared before the holder and outlives the
    // table.
    std::uint8_t modified = 0;
    TResult err = rc::Ok;
    auto table = TExtendedPartitionTable::Create(0x80, cyl, cyl * 40 - 1, &modified, err);
    QCOMPARE(int{err}, 0);
    TTableHolder holder(std::move(table));
    WindowsFirst windowsFirst{area_};
    TFPartitionTable* window = TFPartitionTable::Create(area_.get(), 2, 0x80, &holder, nullptr, nullptr);
    QVERIFY(window);
    QTreeWidget* list = window->ListView();
    QCOMPARE(list->topLevelItemCount(), 4);
    const std::vector<ToolPartition> tool = SfdiskPartitions(disks.ImagePath(0));
    QCOMPARE(tool.size(), std::size_t{4});  // the extended partition and three logical drives
    // sfdisk lists the extended partition first, so row i belongs to tool[i + 1].
    for (int i = 0; i < 3; ++i) QCOMPARE(RowTexts(list, i).mid(2, 4), ExpectedCells(tool[i + 1], cyl));
    QCOMPARE(RowTexts(list, 3), QStringList(7, QString()));
    QCOMPARE(window->windowTitle(), QString("Erweiterte Partitionstabelle"));
    // Unlike an MBR window, a window for logical drives leaves the disk's open flag clear.
    QVERIFY(!TableWindowOpen[0]);
    QVERIFY(window->property("helpContext").toInt() == 480);
    window->close();
    // Closing this kind of window must not store a window state under the disk's registry key.
    QVERIFY(registry_->ReadInteger(regkey::Harddisk(1), "State") == std::nullopt);
  }

  // A partition ending 100000 sectors past the disk's last sector makes Create give up: it returns
  // null, shows exactly one message and leaves the open flag clear.
  void unshowableRowClosesTheWindow() {
    TempDisks disks({DiskSpec{}});
    RecordingMessages messages;
    TTableHolder holder;
    auto* raw = new MemoryTable(0, 0x80, disks.Info(0));
    raw->Put(0, 0x06, 63, disks.Info(0).MaxSector + 100000);
    holder.reset(raw);
    WindowsFirst windowsFirst{area_};
    QCOMPARE(TFPartitionTable::Create(area_.get(), 0, 0x80, &holder, nullptr, nullptr), nullptr);
    QVERIFY(!TableWindowOpen[0]);
    QCOMPARE(messages.Boxes.size(), std::size_t{1});
    QVERIFY2(messages.Boxes[0].Text.find("(31:") != std::string::npos, messages.Boxes[0].Text.c_str());
  }

  void diskBar_data() {
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("last");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    // 576 sectors over 288 pixels: half a pixel per sector, so odd sectors fall on ties.
    QTest::newRow("ties go to even") << 5u << 10u << 3 << 4;  // 2.5 -> 2, 5.5 -> 6
    // The left edge is 1 + round(first / 2) and the width is round((last + 1) / 2) - round(first /
    // 2). Here that is 1 + 0 and 50 - 0.
    QTest::newRow("from the start") << 0u << 99u << 1 << 50;
    // 1 + 250 = 251 and 288 - 250 = 38, so the panel ends at pixel 289 and leaves the bar's right
    // border pixel free.
    QTest::newRow("to the end") << 500u << 575u << 251 << 38;
    QTest::newRow("one sector on a tie") << 7u << 7u << 5 << 0;  // 3.5 -> 4, 4 -> 4: no pixel of its own
  }
  void diskBar() {
    QFETCH(quint32, first);
    QFETCH(quint32, last);
    QFETCH(int, left);
    QFETCH(int, width);
    const TDriveInfo drive = DriveRecord(0x80, 576, 1, 1);  // 576 sectors
    TTableHolder holder(new MemoryTable(0, 0x80, drive));
    WindowsFirst windowsFirst{area_};
    auto* table = static_cast<MemoryTable*>(holder.get());
    table->Put(0, 0x06, first, last);
    // Slot 1 stays empty between two used ones, so the test also shows that panels follow the row
    // index and not the count of used entries.
    table->Put(2, 0x0B, 200, 299, "DATEN");
    TFPartitionTable* window = TFPartitionTable::Create(area_.get(), 0, 0x80, &holder, nullptr, nullptr);
    QVERIFY(window);
    auto* bar = window->findChild<QFrame*>("FPHDD");
    // 290 pixels are the 288 used for drawing plus one on each side. UpdateBar must follow the
    // resize, as the expected positions hold for this width only.
    bar->resize(290, bar->height());
    window->UpdateBar(0, 3);
    QLabel* panel = window->BarPanel(0);
    // isVisibleTo asks whether the panel would show if the bar did, so the result does not depend
    // on the windows around it.
    QVERIFY(panel->isVisibleTo(bar));
    QCOMPARE(panel->x(), left);
    QCOMPARE(panel->width(), width);
    QCOMPARE(panel->toolTip(), QString("1. Partition"));
    QCOMPARE(panel->text(), QString("1"));
    QCOMPARE(window->BarPanel(2)->toolTip(), QString("3. DATEN"));
    QVERIFY(!window->BarPanel(1)->isVisibleTo(bar));
    // The focused row's panel takes the highlight; the others are blue.
    window->SelectRow(2);
    QCOMPARE(window->BarPanel(2)->palette().color(QPalette::Window), window->palette().color(QPalette::Highlight));
    QCOMPARE(window->BarPanel(0)->palette().color(QPalette::Window), QColor(Qt::blue));
    QCOMPARE(window->BarPanel(0)->palette().color(QPalette::WindowText), QColor(Qt::white));
    // A click on a panel selects its row.
    QTest::mouseClick(window->BarPanel(0), Qt::LeftButton);
    QCOMPARE(window->FocusedRow(), 0);
    // Both ends count, hence the + 1; the 100 are sectors 200 to 299 of the third entry. Sectors 5
    // to 10 give 6 + 100 = 106. The sum is in sectors, so a partition with a panel of width 0
    // still counts.
    const double used = (last - first + 1) + 100.0;
    QCOMPARE(window->findChild<QLabel*>("FHarddiskSize")->text(), Size(used * 512) + " / " + Size(576.0 * 512));
  }

  // Only row 0 is used, yet End goes to the last of the four rows; in the boot manager's list it
  // stops at the last used entry.
  void endKeyInAnMbrWindowGoesToRowThree() {
    TTableHolder holder(new MemoryTable(0, 0x80, DriveRecord(0x80, 100, 16, 63)));
    WindowsFirst windowsFirst{area_};
    static_cast<MemoryTable*>(holder.get())->Put(0, 0x06, 63, 10000);
    TFPartitionTable* window = TFPartitionTable::Create(area_.get(), 0, 0x80, &holder, nullptr, nullptr);
    QTest::keyClick(window->ListView(), Qt::Key_End);
    QCOMPARE(window->FocusedRow(), 3);
  }

  void closeQuery_data() {
    QTest::addColumn<int>("disks");
    QTest::addColumn<int>("disk");  // index
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("closed");
    // 1 means written, 2 means changes dropped, and 0 means the window stays open.
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("written");
    const QString one = "Die Daten der Partitionstabelle wurden geändert. Speichern?";
    const QString second = "Die Daten der Partitionstabelle (2. Festplatte) wurden geändert. Speichern?";
    const QString noActive = "Keine Partition ist aktiv. Möchten Sie eine Partition aktivieren, damit von dieser gebootet werden kann?";
    QTest::newRow("one disk, Yes writes") << 1 << 0 << 0 << true << QList<int>{idbtn::Yes} << QStringList{one} << true << 1 << true;
    QTest::newRow("two disks name the disk, No drops") << 2 << 1 << 0 << false << QList<int>{idbtn::No} << QStringList{second} << true << 2 << false;
    QTest::newRow("Cancel keeps it open") << 1 << 0 << 0 << true << QList<int>{idbtn::Cancel} << QStringList{one} << false << 0 << false;
    // Declining to activate a partition does not stop the save; Yes or Cancel to the same question
    // returns to the window with nothing written.
    QTest::newRow("no active entry, then No writes") << 1 << 0 << 0 << false << QList<int>{idbtn::Yes, idbtn::No} << QStringList{one, noActive} << true << 1 << true;
    QTest::newRow("no active entry, then Yes stays") << 1 << 0 << 0 << false << QList<int>{idbtn::Yes, idbtn::Yes} << QStringList{one, noActive} << false << 0 << false;
    QTest::newRow("no active entry, then Cancel stays") << 1 << 0 << 0 << false << QList<int>{idbtn::Yes, idbtn::Cancel} << QStringList{one, noActive} << false << 0 << false;
    // The question about an active partition comes only for the MBR of the first disk; this row
    // and the next two leave it out for another disk and for the other kinds.
    QTest::newRow("second disk: no activity question") << 2 << 1 << 0 << false << QList<int>{idbtn::Yes} << QStringList{second} << true << 1 << true;
    QTest::newRow("boot-manager list: no activity question") << 1 << 0 << 1 << false << QList<int>{idbtn::Yes} << QStringList{one} << true << 1 << true;
    QTest::newRow("logical drives") << 1 << 0 << 2 << false << QList<int>{idbtn::Yes}
                                    << QStringList{"Die Daten der Erweiterten Partitionstabelle wurden geändert. Speichern?"} << true << 1 << true;
  }
  void closeQuery() {
    QFETCH(int, disks);
    QFETCH(int, disk);
    QFETCH(int, kind);
    QFETCH(bool, active);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, questions);
    QFETCH(bool, closed);
    QFETCH(int, result);
    QFETCH(bool, written);
    TempDisks images(std::vector<DiskSpec>(disks, DiskSpec{}));
    RecordingMessages messages;
    messages.Answers.assign(answers.begin(), answers.end());
    std::uint8_t restart = 0;
    const auto drive = static_cast<DriveNum>(0x80 + disk);
    TTableHolder holder(new MemoryTable(static_cast<std::uint8_t>(kind), drive, images.Info(disk), &restart));
    WindowsFirst windowsFirst{area_};
    auto* table = static_cast<MemoryTable*>(holder.get());
    // Put before the window is created, so this entry is part of the table as opened and not one
    // of the changes.
    table->Put(0, 0x06, 63, 10000, {}, active);
    TBootstrap::TDiskFlags flags{};
    // The result fields are read after close(), so the window object has to survive closing; the
    // QPointer would turn null if it did not.
    QPointer<TFPartitionTable> window =
        TFPartitionTable::Create(area_.get(), static_cast<std::uint8_t>(kind), drive, &holder, nullptr, kind == 2 ? nullptr : &flags);
    // The change goes straight into the working entries, behind the window's back, so Modified
    // must be set by hand or close() would have nothing to ask about.
    table->Entries[1] = table->Entries[0];
    table->Entries[1].First = 20000;
    table->Entries[1].Last = 30000;
    table->Modified = true;
    QSignalSpy results(window.data(), &TFTable::closeResultSet);
    QCOMPARE(window->close(), closed);
    QCOMPARE(messages.Texts(), questions);
    QCOMPARE(window->ModalResult, result);
    // Stored holds what was written, Entries what is being edited. Slot 1 was filled only in
    // Entries, so a nonzero ID in Stored proves the write, and the restart byte must agree with
    // it.
    QCOMPARE(table->Stored[1].ID != 0, written);
    QCOMPARE(restart != 0, written);
    if (closed) QCOMPARE(window->Closed, std::uint8_t{1});
    if (result == 2) QCOMPARE(table->Entries[1].ID, std::uint8_t{0});  // changes dropped, table read again
  }

  // A write that fails keeps the window open with its changes and its result at 0.
  void failedWriteKeepsTheWindow() {
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    TTableHolder holder(new MemoryTable(0, 0x80, images.Info(0)));
    WindowsFirst windowsFirst{area_};
    auto* table = static_cast<MemoryTable*>(holder.get());
    // The entry is active, so the question about activation does not come up and the save question
    // is followed directly by the error.
    table->Put(0, 0x06, 63, 10000, {}, 1);
    TFPartitionTable* window = TFPartitionTable::Create(area_.get(), 0, 0x80, &holder, nullptr, nullptr);
    table->Entries[0].ID = 0x0B;
    table->Modified = true;
    table->WriteResult = rc::WriteError;
    // Used in order: Yes to saving, OK to the error box, No at the second close. The first close
    // must use up exactly two of them.
    messages.Answers = {idbtn::Yes, idbtn::OK, idbtn::No};
    QVERIFY(!window->close());
    QCOMPARE(messages.Boxes.size(), std::size_t{2});
    QCOMPARE(QString::fromStdString(messages.Boxes[1].Text), QString::fromStdString(Cp1252ToUtf8(ErrorText(2, rc::WriteError, ""))));
    QCOMPARE(window->ModalResult, closeresult::Open);
    // Modified has to stay set, otherwise the second close would not ask and the changes would
    // vanish unnoticed.
    QVERIFY(table->Modified);
    QCOMPARE(table->Entries[0].ID, std::uint8_t{0x0B});
    QVERIFY(TableWindowOpen[0]);
    // Answering No now drops the changes and closes.
    QVERIFY(window->close());
    QCOMPARE(window->ModalResult, closeresult::Discarded);
  }

 private:
  // Declared before area_, so the windows are destroyed first if the fixture goes with both still
  // set.
  std::unique_ptr<TMemoryRegistry> registry_;
  std::unique_ptr<QMdiArea> area_;
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TableWindowTest)
#include "table_window_test.moc"
