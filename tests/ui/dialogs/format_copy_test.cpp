// The format wizard and the copy dialogs on disk images; results read back with fsck.fat,
// minfo and fatlabel.
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "engine/tables/extended_partition_table.h"
#include "engine/tables/partition_table.h"
#include "support/memory_disks.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"
#include "support/ui_doubles.h"
#include "ui/dialogs/copy_progress_dialog.h"
#include "ui/dialogs/partition_target_dialog.h"
#include "ui/wizards/format_wizard.h"

using namespace dvtest;

namespace {

// A cylinder is 16 * 63 = 1008 sectors. The partitions on disks of this geometry are laid out in
// multiples of it.
constexpr std::uint32_t kHeads = 16, kSpt = 63, kCyl = kHeads * kSpt;

// Copies a run of sectors into a file of its own, for tools that expect a volume to start at byte
// 0. The exit code of dd is not looked at, so a failed cut shows up only in the tool that reads
// the file. The copy lies in the disks' folder and goes away with it.
std::string Cut(const TempDisks& disks, int disk, std::uint32_t first, std::uint32_t count, const std::string& name) {
  const std::string out = (disks.Folder() / name).string();
  RunCommand("dd if=" + ShellQuote(disks.ImagePath(disk).string()) + " of=" + ShellQuote(out) + " bs=512 skip=" +
             std::to_string(first) + " count=" + std::to_string(count) + " 2>/dev/null");
  return out;
}

// Opens the MBR table of a disk. The error code is not passed on; a test notices a failure through
// its later calls. The table is given the address of restart, so that variable should outlive the
// returned holder.
TTableHolder OpenTable(const TempDisks& disks, int disk, std::uint8_t* restart) {
  TResult err = 99;
  TTableHolder t = TPartitionTable::Create(tablekind::Mbr, static_cast<DriveNum>(0x80 + disk), kSpt,
                                           disks.Info(disk).MaxSector, restart, err);
  return t;
}

// Source (entry 0, FAT 16 with HELLO.TXT put in by mcopy) and target (entry 1) of a copy.
void PrepareCopy(const TempDisks& disks, TPartitionTable* table) {
  TTableEntry a, b;
  // Last is inclusive: the source fills cylinders 1 to 49 and the target 50 to 119, so the target
  // is larger than the source.
  a.First = kCyl;
  a.Last = 50 * kCyl - 1;
  a.ID = 0x06;
  b.First = 50 * kCyl;
  b.Last = 120 * kCyl - 1;
  b.ID = 0x06;
  // A failing QCOMPARE returns from this helper only; the calling test goes on.
  QCOMPARE(table->AddEntry(0, a), rc::Ok);
  QCOMPARE(table->AddEntry(1, b), rc::Ok);
  QCOMPARE(table->WriteTable(), rc::Ok);
  QCOMPARE(table->Format(0, TFileSystem::FAT16), rc::Ok);
  const std::string image = disks.ImagePath(0).string();
  const std::string file = (disks.Folder() / "hello.txt").string();
  RunCommand("echo Hallo > " + ShellQuote(file));
  int exitCode = 0;
  // The "@@" suffix gives mtools the byte offset of the volume inside the disk image, here 1008 *
  // 512 = 516096. MTOOLS_SKIP_CHECK turns off its plausibility checks on the geometry.
  RunCommand("MTOOLS_SKIP_CHECK=1 mcopy -i " + ShellQuote(image) + "@@" + std::to_string(kCyl * 512ull) + " " +
                 ShellQuote(file) + " ::HELLO.TXT",
             &exitCode);
  QCOMPARE(exitCode, 0);
}

// The copy window aimed from entry 0 to entry 1 of disk 0, prepared as above.
struct CopySetup {
  // The form keeps pointers to holder, so this object must stay where it was built. The order of
  // the members matters too: restart exists before the table that gets its address, and form is
  // destroyed before holder.
  explicit CopySetup(const TempDisks& disks) : holder(OpenTable(disks, 0, &restart)) {
    PrepareCopy(disks, static_cast<TPartitionTable*>(holder.get()));
    form.SourceRef = &holder;
    form.SourceIndex = 0;
    form.DestRef = &holder;
    form.DestIndex = 1;
  }
  std::uint8_t restart = 0;
  TTableHolder holder;
  TFCopy form;
};

// HELLO.TXT as mtype reads it from the target.
QString TargetFileText(const TempDisks& disks) {
  // The target starts at byte 50 * 1008 * 512 = 25804800. Trimming removes the line end that echo
  // wrote.
  return QString::fromStdString(RunCommand("MTOOLS_SKIP_CHECK=1 mtype -i " + ShellQuote(disks.ImagePath(0).string()) +
                                           "@@" + std::to_string(50ull * kCyl * 512) + " ::HELLO.TXT"))
      .trimmed();
}

// A failed check leaves the dialog open: close it anyway, so that exec() returns.
void CloseAfterwards(QDialog& dialog) {
  // A failing check returns from the test's callback before it has closed the dialog, and exec()
  // would then wait forever. This is therefore called first in the callback: its timer fires once
  // control is back in the event loop and does nothing if the dialog is already closed.
  QTimer::singleShot(0, &dialog, [&dialog] {
    if (dialog.isVisible()) dialog.done(QDialog::Rejected);
  });
}

}  // namespace

// The modal dialogs that need input are driven by a zero timer set before exec(): it fires inside
// the dialog's own event loop, clicks through the pages and closes it. Checks on the disk image
// follow after exec() has returned.
class FormatCopyTest : public QObject {
  Q_OBJECT

 private slots:
  void formatPreselection_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("selected");
    QTest::newRow("0B: FAT 32") << 0x0B << false << "FAT 32";
    QTest::newRow("07: the boot sector decides (none: FAT 16)") << 0x07 << false << "FAT 16";
    QTest::newRow("new entry: FAT 16") << 0x83 << true << "FAT 16";
    QTest::newRow("logical drive of an extended type: first offered line") << 0x05 << false << "<first>";
    // A partition holding logical drives is never formatted: nothing is offered.
    QTest::newRow("85h in the MBR: nothing offered") << 0x85 << false << "<none>";
    QTest::newRow("05h in the MBR: nothing offered") << 0x05 << false << "<none>";
  }
  void formatPreselection() {
    QFETCH(int, id);
    QFETCH(bool, isNew);
    QFETCH(QString, selected);
    // The partition spans 1200 cylinders, 1209600 sectors or about 590 MB. That is enough for FAT
    // 32 and still below the 2 GB limit of FAT 16, so the size rules out neither.
    TempDisks disks({DiskSpec{1300, kHeads, kSpt}});
    std::uint8_t restart = 0;
    // The row's name picks the kind of table, so the row for logical drives must keep a name that
    // starts with "logical".
    const bool logical = QString(QTest::currentDataTag()).startsWith("logical");
    TTableHolder holder = OpenTable(disks, 0, &restart);
    if (logical) {
      TResult err = 99;
      // Replaces the MBR table by an extended one over cylinders 100 to 1299. The same type 05h is
      // then a logical drive's entry and not a partition that holds drives.
      holder = TExtendedPartitionTable::Create(0x80, 100 * kCyl, 1300 * kCyl - 1, &restart, err);
      QCOMPARE(err, rc::Ok);
    }
    auto* table = static_cast<TPartitionTable*>(holder.get());
    TTableEntry e;
    // A logical drive starts one track after the extended partition, which leaves room for the
    // boot record in front of it: 100800 + 63 = 100863.
    e.First = 100 * kCyl + (logical ? kSpt : 0);
    e.Last = 1300 * kCyl - 1;
    e.ID = static_cast<std::uint8_t>(id);
    QCOMPARE(table->AddEntry(0, e), rc::Ok);
    // Set directly after AddEntry(), so that the row alone decides whether the entry counts as
    // new.
    table->Entries[0].New = isNew ? 1 : 0;
    TFFormat wizard;
    wizard.TableRef = &holder;
    wizard.Index = 0;
    QTimer::singleShot(0, [&] {
      CloseAfterwards(wizard);
      QCOMPARE(wizard.Page(), 1);
      if (selected == "<none>") {
        QCOMPARE(wizard.FileSystems()->count(), 0);
        wizard.Button("FBCancel")->click();
        return;
      }
      QVERIFY(wizard.FileSystems()->count() > 0);
      // For "<first>" the expected text is read from the list itself, so the row does not depend
      // on which file system is offered there.
      QCOMPARE(wizard.FileSystems()->currentItem()->text(), selected == "<first>" ? wizard.FileSystems()->item(0)->text() : selected);
      wizard.Button("FBCancel")->click();
    });
    wizard.exec();
  }

  // Warning, file system, format: fsck.fat, minfo and fatlabel read the result; back and forth
  // offers the list again; a failing device shows StatusFail and the error naming the entry.
  void formatThroughThePages() {
    TempDisks disks({DiskSpec{300, kHeads, kSpt}});
    RecordingMessages messages;
    std::uint8_t restart = 0;
    TTableHolder holder = OpenTable(disks, 0, &restart);
    auto* table = static_cast<TPartitionTable*>(holder.get());
    TTableEntry e;
    // The entry covers cylinders 1 to 99, which is the 99 * kCyl sectors cut out for the tools
    // below.
    e.First = kCyl;
    e.Last = 100 * kCyl - 1;
    e.ID = 0x06;
    e.Name = "WIZARD";
    QCOMPARE(table->AddEntry(0, e), rc::Ok);
    QCOMPARE(table->WriteTable(), rc::Ok);
    TFFormat wizard;
    wizard.TableRef = &holder;
    wizard.Index = 0;
    QTimer::singleShot(0, [&] {
      CloseAfterwards(wizard);
      QCOMPARE(wizard.Button("FBForward")->text(), QString("&Weiter >"));
      QVERIFY(!wizard.Button("FBBack")->isEnabled());
      wizard.Button("FBForward")->click();
      QCOMPARE(wizard.Page(), 2);
      QCOMPARE(wizard.Button("FBForward")->text(), QString("&Fertig stellen"));
      // Going back and forth once shows that page 2 can be entered again and its list used.
      wizard.Button("FBBack")->click();
      QCOMPARE(wizard.Page(), 1);
      wizard.Button("FBForward")->click();
      wizard.FileSystems()->setCurrentItem(wizard.FileSystems()->findItems("FAT 16", Qt::MatchExactly).value(0));
      // The formatting runs inside this click, so page 3 and the final status can be checked as
      // soon as it returns.
      wizard.Button("FBForward")->click();
      QCOMPARE(wizard.Page(), 3);
      QCOMPARE(wizard.StatusName(), QString("StatusDone"));
      QCOMPARE(wizard.Button("FBCancel")->text(), QString("Schließen"));
      QVERIFY(wizard.Button("FBCancel")->isDefault());
      QVERIFY(!wizard.Button("FBForward")->isEnabled());
      wizard.Button("FBCancel")->click();
    });
    wizard.exec();
    QVERIFY(messages.Boxes.empty());
    const std::string part = Cut(disks, 0, kCyl, 99 * kCyl, "part.img");
    int exitCode = -1;
    const std::string fsck = RunCommand("fsck.fat -n " + ShellQuote(part), &exitCode);
    QVERIFY2(exitCode == 0, fsck.c_str());
    // The search for "rror" finds both "Error" and "error". The text is checked as well as the
    // exit code, so a mere warning fails the test too.
    QVERIFY2(fsck.find("WARNING") == std::string::npos && fsck.find("rror") == std::string::npos, fsck.c_str());
    const std::string minfo = RunCommand("MTOOLS_SKIP_CHECK=1 minfo -i " + ShellQuote(part) + " ::", &exitCode);
    // The head count in the boot sector must be that of the disk the partition lies on.
    QVERIFY2(exitCode == 0 && minfo.find("\nheads: 16\n") != std::string::npos, minfo.c_str());
    // The name of the table entry is expected as the label of the new volume.
    QCOMPARE(QString::fromStdString(RunCommand("fatlabel " + ShellQuote(part))).trimmed(), QString("WIZARD"));
  }

  void emptyListKeepsFinishDisabled() {
    TempDisks disks({DiskSpec{300, kHeads, kSpt}});
    std::uint8_t restart = 0;
    TTableHolder holder = OpenTable(disks, 0, &restart);
    auto* table = static_cast<TPartitionTable*>(holder.get());
    TTableEntry e;
    e.First = kCyl;
    // Last is inclusive, so the partition has 11 sectors.
    e.Last = kCyl + 10;  // too small for any FAT
    e.ID = 0x06;
    // Stored directly in the row, without AddEntry() and its checks and without writing the table.
    table->Entries[0] = e;
    TFFormat wizard;
    wizard.TableRef = &holder;
    wizard.Index = 0;
    QTimer::singleShot(0, [&] {
      CloseAfterwards(wizard);
      wizard.Button("FBForward")->click();
      QCOMPARE(wizard.FileSystems()->count(), 0);
      QVERIFY(!wizard.Button("FBForward")->isEnabled());
      wizard.Button("FBCancel")->click();
    });
    wizard.exec();
  }

  void copyPerCentAndRemainingTime_data() {
    QTest::addColumn<quint32>("done");
    QTest::addColumn<quint32>("total");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("text");
    // 42949673 * 100 is 4294967300, just above 32 bits, and would wrap round to 4. The expected 50
    // therefore needs a wider product.
    QTest::newRow("large count, no overflow") << 42949673u << 85899346u << qint64(5) << 50 << "";
    // 4000000000 of 4294967295 is 93.1 per cent; the fraction is cut off.
    QTest::newRow("4 G sectors") << 4000000000u << 4294967295u << qint64(5) << 93 << "";
    // With less than 10 seconds elapsed no estimate is expected, although the percentage is
    // already known.
    QTest::newRow("below 10 s") << 100u << 1000u << qint64(9) << 10 << "";
    // The estimate scales the elapsed time: 100 sectors took 3600 s, so the other 900 need 32400
    // s, which is 9 hours.
    QTest::newRow("hours") << 100u << 1000u << qint64(3600) << 10 << "Verbleibende Zeit: 9 Stunden";
    QTest::newRow("minutes") << 500u << 1000u << qint64(600) << 50 << "Verbleibende Zeit: 10 Minuten";
    QTest::newRow("seconds") << 500u << 1000u << qint64(30) << 50 << "Verbleibende Zeit: 30 Sekunden";
    // 61 s remain, shown as one whole minute, and the word stays in the plural.
    QTest::newRow("plural for 1") << 500u << 1000u << qint64(61) << 50 << "Verbleibende Zeit: 1 Minuten";
    QTest::newRow("nothing left") << 1000u << 1000u << qint64(30) << 100 << "";
  }
  void copyPerCentAndRemainingTime() {
    QFETCH(quint32, done);
    QFETCH(quint32, total);
    QFETCH(qint64, elapsed);
    QFETCH(int, percent);
    QFETCH(QString, text);
    QCOMPARE(CopyPerCent(done, total), percent);
    QCOMPARE(RemainingTimeText(done, total, elapsed), text);
  }

  void progressCallbackAndCancel() {
    TFCopy form;
    form.show();
    // The callback gets the address of a pointer to the form, not the form itself, hence this
    // variable.
    TFCopy* holder = &form;
    // Pretends that the copy began 20 seconds ago. With 500 of 1000 sectors done, another 20
    // seconds remain.
    form.CopyStart = std::chrono::steady_clock::now() - std::chrono::seconds(20);
    QCOMPARE(CopyProgress(&holder, 500, 1000, 0.0), std::uint8_t{0});
    QCOMPARE(form.ProgressBar()->value(), 50);
    QCOMPARE(form.RestTime()->text(), QString("Verbleibende Zeit: 20 Sekunden"));
    form.CancelButton()->click();
    QVERIFY(form.isVisible());  // the copy ends first
    // Cancel does not close the window; it makes the callback answer 80 instead of 0, and the
    // answer stays the same on the next call.
    QCOMPARE(CopyProgress(&holder, 600, 1000, 0.0), std::uint8_t{80});
    QCOMPARE(CopyProgress(&holder, 700, 1000, 0.0), std::uint8_t{80});
    form.hide();
  }

  // The tree: the source and extended entries left out, disks not selectable, root "Computer".
  void targetTree() {
    TempDisks disks({DiskSpec{300, kHeads, kSpt}, DiskSpec{300, kHeads, kSpt}});
    // The disk images supply only the drive records here; the partition tables exist in memory
    // alone.
    FakeBootstrap::Setup setup;
    setup.Disks = {disks.Info(0), disks.Info(1)};
    TResult err = 0;
    auto bootstrap = std::make_unique<FakeBootstrap>(setup, err);
    bootstrap->Mbr(0)->Put(0, 0x06, kCyl, 10 * kCyl - 1);
    bootstrap->Mbr(0)->Put(1, 0x0B, 10 * kCyl, 20 * kCyl - 1);
    bootstrap->Mbr(1)->Put(0, 0x05, kCyl, 10 * kCyl - 1);
    bootstrap->Mbr(1)->Put(1, 0x85, 20 * kCyl, 30 * kCyl - 1);
    bootstrap->Mbr(1)->Put(2, 0x06, 10 * kCyl, 20 * kCyl - 1);
    // The holder takes over the object, so the local pointer is empty from here on and later
    // access goes through cell.
    TBootstrapHolder cell(std::move(bootstrap));
    TFPartitionDialog dialog;
    dialog.BootstrapRef = &cell;
    // Disk and Index name the source when the dialog opens and hold the chosen target once it is
    // accepted.
    dialog.Disk = 0x80;
    dialog.Index = 0;
    QTimer::singleShot(0, [&] {
      CloseAfterwards(dialog);
      QTreeWidget* tree = dialog.Tree();
      QTreeWidgetItem* root = tree->topLevelItem(0);
      QCOMPARE(root->text(0), QString("Computer"));
      QCOMPARE(root->childCount(), 2);
      QCOMPARE(root->child(0)->childCount(), 1);  // the source is not offered
      QCOMPARE(root->child(1)->childCount(), 1);  // nor the extended partitions, 05h and 85h
      // Nodes is indexed by disk and table row, and rows left out of the tree have a null pointer.
      // The indexes thus match the table even when earlier rows are missing: row 2 of the second
      // disk is its only visible child.
      QVERIFY(!dialog.Nodes[0][0] && dialog.Nodes[0][1] && !dialog.Nodes[1][0] && !dialog.Nodes[1][1] && dialog.Nodes[1][2]);
      QPushButton* ok = dialog.findChild<QPushButton*>("FBOk");
      // Selecting a disk leaves OK disabled; only a partition below it can be a target.
      tree->setCurrentItem(root->child(1));
      QVERIFY(!ok->isEnabled());
      tree->setCurrentItem(dialog.Nodes[1][2]);
      QVERIFY(ok->isEnabled());
      ok->click();
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Disk, DriveNum{0x81});
    QCOMPARE(dialog.Index, std::uint8_t{2});

    // A table whose read failed offers no target, although its rows still hold entries: they
    // are not the disk's partitions.
    auto* fake = static_cast<FakeBootstrap*>(cell.get());
    // The code is kept for later reads, so the table stays failed even if the dialog reads it
    // again. ReadTable() puts it into ReadResult and restores the rows as before.
    fake->Mbr(1)->NextReadResult = rc::OutOfRange;
    fake->Mbr(1)->ReadTable();
    QTimer::singleShot(0, [&] {
      CloseAfterwards(dialog);
      QTreeWidgetItem* root = dialog.Tree()->topLevelItem(0);
      // The whole disk is missing from the tree, not just its partitions.
      QCOMPARE(root->childCount(), 1);
      QCOMPARE(root->child(0)->text(0), QString("1. Festplatte"));
      QVERIFY(!dialog.Nodes[1][2]);
    });
    // Nothing is clicked in this run. The dialog is rejected by CloseAfterwards(), which gives
    // false.
    QVERIFY(!dialog.Execute());
  }

  // A copy through the tables: mcopy a file into the source, read it back from the target.
  void copyRun() {
    TempDisks disks({DiskSpec{300, kHeads, kSpt}});
    RecordingMessages messages;
    CopySetup copy(disks);
    TFCopy& form = copy.form;
    // No timer is needed here: ShowModal() runs the copy, closes the window by itself and returns
    // the outcome.
    QCOMPARE(form.ShowModal(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    QVERIFY(messages.Boxes.empty());
    QCOMPARE(TargetFileText(disks), QString("Hallo"));
  }

  // A device that refuses writes: StatusFail and one error box naming disk and entry; once the
  // sector is good again the same volume formats.
  void formatOnAFailingDevice() {
    TempDisks disks({DiskSpec{300, kHeads, kSpt}});
    FaultyImageDisks faulty({0});
    RecordingMessages messages;
    std::uint8_t restart = 0;
    TTableHolder holder = OpenTable(disks, 0, &restart);
    auto* table = static_cast<TPartitionTable*>(holder.get());
    TTableEntry e;
    e.First = kCyl;
    e.Last = 100 * kCyl - 1;
    e.ID = 0x06;
    QCOMPARE(table->AddEntry(0, e), rc::Ok);
    QCOMPARE(table->WriteTable(), rc::Ok);
    // These are the disk and entry names that the error box must contain. They are in the OEM
    // character set, so they are converted to ANSI and then to UTF-8 before the comparison with
    // the recorded text.
    std::string name, text;
    table->GetName(name);
    table->GetEntryText(0, text);
    TFFormat wizard;
    wizard.TableRef = &holder;
    wizard.Index = 0;
    // The same wizard object runs twice, so its second exec() must begin at the first page again
    // and not keep the failed status.
    for (bool fail : {true, false}) {
      messages.Boxes.clear();
      if (fail) faulty.Double(0).FailNthWrite(1, win::ERROR_WRITE_FAULT);
      else faulty.Double(0).ClearWriteFault();
      QString status;
      QTimer::singleShot(0, [&] {
        CloseAfterwards(wizard);
        // Two clicks go from the warning to the result, with the file system the wizard has
        // preselected.
        wizard.Button("FBForward")->click();
        wizard.Button("FBForward")->click();
        status = wizard.StatusName();
        // After a failure the wizard must still let the user leave.
        QVERIFY(wizard.Button("FBCancel")->isEnabled());
        wizard.Button("FBCancel")->click();
      });
      wizard.exec();
      QCOMPARE(status, QString(fail ? "StatusFail" : "StatusDone"));
      QCOMPARE(messages.Boxes.size(), std::size_t{fail ? 1u : 0u});
      if (fail) {
        QCOMPARE(messages.Boxes[0].Kind, int{mbkind::Error});
        const QString shown = QString::fromStdString(messages.Boxes[0].Text);
        QVERIFY2(shown.contains(QString::fromStdString(Cp1252ToUtf8(OemToAnsiText(name)))), qPrintable(shown));
        QVERIFY2(shown.contains(QString::fromStdString(Cp1252ToUtf8(OemToAnsiText(text)))), qPrintable(shown));
      }
    }
    // Reads the volume written by the second, successful round.
    const std::string part = Cut(disks, 0, kCyl, 99 * kCyl, "part.img");
    int exitCode = -1;
    const std::string fsck = RunCommand("fsck.fat -n " + ShellQuote(part), &exitCode);
    QVERIFY2(exitCode == 0, fsck.c_str());
    QVERIFY2(fsck.find("WARNING") == std::string::npos && fsck.find("rror") == std::string::npos, fsck.c_str());
  }

  // A logical drive that covers the next drive and its EBR (2 heads, 9 sectors) is neither
  // formatted through the wizard nor the target of a copy: StatusFail or no copy, one box each
  // with 223, the image as it was; sfdisk still finds both logical drives.
  void logicalDriveOverTheNextDrive() {
    // A cylinder has 2 * 9 = 18 sectors, so the disk has 18000 and its last sector is 17999. The
    // extended partition opened below begins at 900, which is cylinder 50.
    TempDisks disks({DiskSpec{1000, 2, 9}});
    const std::string image = disks.ImagePath(0).string();
    WriteDriveOverTheNextEbr(disks.ImagePath(0));
    // Confirms with an outside tool that the prepared layout really overlaps; otherwise the
    // refusals below would prove nothing.
    QVERIFY(SfdiskVerify(disks.ImagePath(0)).find("overlaps partition 6") != std::string::npos);
    const std::vector<ToolPartition> layout = SfdiskPartitions(disks.ImagePath(0));
    QCOMPARE(layout.size(), std::size_t{4});
    // The reference copy is taken before the wizard and the copy window run, for the byte-by-byte
    // comparison at the end.
    RunCommand("cp --sparse=always " + ShellQuote(image) + " " + ShellQuote(image + ".before"));
    RecordingMessages messages;
    std::uint8_t restart = 0;
    TResult err = 99;
    TTableHolder holder = TExtendedPartitionTable::Create(0x80, 900, 17999, &restart, err);
    QCOMPARE(err, rc::Ok);
    // The overlap does not stop the table from being read: both drives are found, and the refusal
    // has to come from the actions on them.
    QCOMPARE(holder->UsedCount(), std::uint8_t{2});

    TFFormat wizard;
    wizard.TableRef = &holder;
    wizard.Index = 0;
    QString status;
    QTimer::singleShot(0, [&] {
      CloseAfterwards(wizard);
      wizard.Button("FBForward")->click();
      // The file systems are still offered for the overlapping drive; the refusal comes only when
      // formatting starts.
      QVERIFY(wizard.FileSystems()->count() > 0);
      wizard.Button("FBForward")->click();
      status = wizard.StatusName();
      wizard.Button("FBCancel")->click();
    });
    wizard.exec();
    QCOMPARE(status, QString("StatusFail"));

    TFCopy form;
    form.SourceRef = &holder;
    // Copies from the second drive to the first, so that the overlapping drive is the one written
    // to.
    form.SourceIndex = 1;
    form.DestRef = &holder;
    form.DestIndex = 0;
    QCOMPARE(form.ShowModal(), int(QDialog::Rejected));

    // One box comes from the wizard and one from the copy, and both must contain the number 223.
    QCOMPARE(messages.Boxes.size(), std::size_t{2});
    for (const auto& box : messages.Boxes) {
      QCOMPARE(box.Kind, int{mbkind::Error});
      QVERIFY2(box.Text.find("223") != std::string::npos, box.Text.c_str());
    }
    int code = -1;
    // cmp ends with 0 only if the two files are identical, so neither attempt may have changed a
    // single byte.
    RunCommand("cmp " + ShellQuote(image) + " " + ShellQuote(image + ".before"), &code);
    QCOMPARE(code, 0);
    QVERIFY(SfdiskPartitions(disks.ImagePath(0)) == layout);
  }

  // A copy whose write fails shows one box (55) and leaves both volumes usable: a second copy of
  // the same volumes then carries the file over.
  void failedCopyThenAnotherCopy() {
    TempDisks disks({DiskSpec{300, kHeads, kSpt}});
    FaultyImageDisks faulty({0});
    RecordingMessages messages;
    CopySetup copy(disks);
    TFCopy& form = copy.form;
    // Set only after CopySetup, whose writing of the table and formatting of the source must
    // succeed.
    faulty.Double(0).FailNthWrite(2, win::ERROR_WRITE_FAULT);
    QCOMPARE(form.ShowModal(), int(QDialog::Rejected));
    QCOMPARE(messages.Boxes.size(), std::size_t{1});
    QCOMPARE(messages.Boxes[0].Kind, int{mbkind::Error});
    QVERIFY(!form.isVisible());
    faulty.Double(0).ClearWriteFault();
    messages.Boxes.clear();
    // The same form is shown again, so nothing from the failed run may keep it from copying.
    QCOMPARE(form.ShowModal(), int(QDialog::Accepted));
    QVERIFY(messages.Boxes.empty());
    QCOMPARE(TargetFileText(disks), QString("Hallo"));
  }

  // A copy whose end fails at its last write (the boot record) or at the flush after it shows one
  // box with the write error (101), and the target holds no volume under its entry, which stays
  // as it was.
  void aCopyWhoseEndFailsLeavesNoVolume() {
    TempDisks disks({DiskSpec{300, kHeads, kSpt}});
    FaultyImageDisks faulty({0});
    RecordingMessages messages;
    CopySetup copy(disks);
    auto* table = static_cast<TPartitionTable*>(copy.holder.get());
    // Kept from before the first copy, both to restore the entry for each round and to compare
    // with it afterwards.
    const TTableEntry before = table->Entries[1];
    // The first copy succeeds and serves to count. The figures from before it are subtracted, so
    // the writes and flushes of the preparation do not count.
    const int writesBefore = faulty.Double(0).Writes();
    const auto eventsBefore = faulty.Double(0).Events().size();
    QCOMPARE(copy.form.ShowModal(), int(QDialog::Accepted));
    const int writes = faulty.Double(0).Writes() - writesBefore;
    const std::vector<win::StoreEvent> events(faulty.Double(0).Events().begin() + long(eventsBefore),
                                              faulty.Double(0).Events().end());
    const int flushes = FlushCount(events);
    // Two rounds: the first fails the last write, the second the last flush. A 0 means that no
    // fault of that kind is set.
    for (const auto& [write, flush] : {std::pair{writes, 0}, std::pair{0, flushes}}) {
      // Earlier runs may have changed the row, so each round starts from the saved one.
      table->Entries[1] = before;
      const QString what = QString("write %1 of %2, flush %3 of %4 failed").arg(write).arg(writes).arg(flush).arg(flushes);
      // A new double for each round starts counting afresh, so the numbers measured above point to
      // the last write and the last flush of this copy.
      FaultyImageDisks failing({0});
      if (write) failing.Double(0).FailNthWrite(write, win::ERROR_WRITE_FAULT);
      if (flush) failing.Double(0).FailNthFlush(flush, win::ERROR_WRITE_FAULT);
      messages.Boxes.clear();
      QCOMPARE(copy.form.ShowModal(), int(QDialog::Rejected));
      QVERIFY2(messages.Boxes.size() == 1 && messages.Boxes[0].Text.find("Fehler beim Schreiben") != std::string::npos,
               qPrintable(what + ": expected one box with the write error"));
      int code = -1;
      // Probes the image at the target's byte offset, past the partition table. blkid ends with 2
      // when it recognizes nothing there, which is the result wanted here.
      const std::string found =
          RunCommand("blkid -p -O " + std::to_string(50ull * kCyl * 512) + " " + ShellQuote(disks.ImagePath(0).string()), &code);
      QVERIFY2(code == 2, qPrintable(what + ": blkid finds " + QString::fromStdString(found)));
      // The end and the type are compared, so an entry fitted to the copied volume would be
      // noticed.
      QVERIFY2(table->Entries[1].Last == before.Last && table->Entries[1].ID == before.ID, qPrintable(what));
    }
  }
};

// Supplies main() with an application object, which the widgets need, and runs the private slots
// as tests. The class is declared in a source file, so the moc output has to be included below it.
QTEST_MAIN(FormatCopyTest)
#include "format_copy_test.moc"
