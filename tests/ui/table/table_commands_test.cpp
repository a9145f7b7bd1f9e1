// The table window's commands through the main window's menu, tool bar and popup, on disk images
// read by the real boot-manager object; what reaches the disk is read back with sfdisk.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPrinter>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "engine/common/messages.h"
#include "engine/tables/extended_partition_table.h"
#include "support/disk_layouts.h"
#include "support/foreign_chains.h"
#include "support/keyboard.h"
#include "support/memory_disks.h"
#include "support/partition_image_builder.h"
#include "tests/ui/support_program.h"
#include "ui/dialogs/copy_progress_dialog.h"
#include "ui/dialogs/partition_dialog.h"
#include "ui/dialogs/partition_target_dialog.h"
#include "ui/dialogs/up_down_edit.h"
#include "ui/main/main_menu_refs.h"
#include "ui/qt_hooks.h"
#include "ui/text_printer.h"
#include "ui/wizards/format_wizard.h"

using namespace dvtest;

namespace {

constexpr std::uint32_t kCyl = 255 * 63;

// The program's windows over the real boot-manager object on the images.
struct RealProgram {
  RealProgram() {
    forms.Main->show();
    bool ok = false;
    forms.Main->Startup(ok);
    started = ok;
  }
  TFMain* Main() const { return forms.Main.get(); }
  QAction* Item(const char* name) const { return forms.Main->findChild<QAction*>(name); }
  QToolButton* Button(const char* name) const { return forms.Main->findChild<QToolButton*>(name); }
  TInteractiveForms forms;
  bool started = false;
};

// Disk 0: 06h on cylinders 0-9 (letter C), an extended partition on 10-29 with one logical
// drive, slot 2 free (or 06h on 40-49), 0Bh on 30-39.
void LayOut(const TempDisks& disks, bool full) {
  PartitionImageBuilder b;
  b.Primary(0, 0x06, 63, 10 * kCyl - 1)
      .Primary(1, 0x05, 10 * kCyl, 30 * kCyl - 1)
      .Primary(3, 0x0B, 30 * kCyl, 40 * kCyl - 1)
      .Chain(10 * kCyl, {LogicalDrive{10 * kCyl + 63, 20 * kCyl - 1, 0x06}});
  if (full) b.Primary(2, 0x06, 40 * kCyl, 50 * kCyl - 1);
  b.WriteTo(disks.ImagePath(0));
}

// LayOut's disk (without slot 2) and its partitions as sfdisk reads them before any change.
struct LaidOutDisk {
  LaidOutDisk() : images({DiskSpec{60, 255, 63}}) {
    LayOut(images, false);
    before = SfdiskPartitions(images.ImagePath(0));
  }
  TempDisks images;
  std::vector<ToolPartition> before;
};

// The program started on that disk.
struct LaidOutProgram {
  LaidOutDisk disk;
  RecordingMessages messages;
  RealProgram program;
};

void BlankLabel(const TempDisks& disks, int disk) {
  int exitCode = 0;
  RunCommand("echo 'label: dos' | sfdisk -q " + ShellQuote(disks.ImagePath(disk).string()), &exitCode);
  QCOMPARE(exitCode, 0);
}

// One blank disk with an empty DOS label, the program started on it.
struct BlankDiskProgram {
  BlankDiskProgram() : images({DiskSpec{60, 255, 63}}) {
    BlankLabel(images, 0);
    program = std::make_unique<RealProgram>();
  }
  TempDisks images;
  RecordingMessages messages;
  std::unique_ptr<RealProgram> program;
};

QString EnabledOf(const QStringList& names, const std::function<bool(const QString&)>& enabled) {
  QStringList on;
  for (const QString& name : names)
    if (enabled(name)) on << name;
  return on.join(' ');
}

const QStringList kRowItems = {"MFOpenPart", "MFSavePart", "MFCopyPart", "MFCopyDisk", "MEInsert", "MEEdit", "MEDestroy",
                               "MEDelete", "MEMoveUp", "MEMoveDown", "MEActive", "MEFormat", "MEExtended"};

void Select(TFPartitionTable* window, int row) {
  if (row < 0) {
    window->ListView()->clearSelection();
  } else {
    window->SelectRow(row);
  }
  window->ChangeMenuEnabled();
}

void TypeInto(TUpDownEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// Fills the partition dialog once it is shown and presses OK.
ModalStep FillPartitionDialog(int lastCylinder, const QString& id = {}) {
  return WhenModal([lastCylinder, id](QWidget* modal) {
    auto* dialog = qobject_cast<TFPartition*>(modal);
    QVERIFY(dialog);
    if (!id.isEmpty()) {
      dialog->IdField()->selectAll();
      QTest::keyClicks(dialog->IdField(), id);
    }
    TypeInto(dialog->Field("FLastCylinder"), QString::number(lastCylinder));
    dialog->findChild<QPushButton*>("FBOk")->click();
    if (dialog->isVisible()) dialog->findChild<QPushButton*>("FBCancel")->click();
  });
}

// Runs `step` on the partition dialog once it is shown (for an existing entry the resize
// analysis comes first).
ModalStep WhenPartitionDialog(std::function<void(TFPartition*)> step) {
  return WhenModal([step](QWidget* modal) { step(qobject_cast<TFPartition*>(modal)); },
                   [](QWidget* modal) { return qobject_cast<TFPartition*>(modal) != nullptr; });
}

// Picks partition `index` of hard disk `disk` (0 = 80h) in the copy's target dialog once it is
// shown and presses OK.
ModalStep AimCopyAt(int disk, int index) {
  return WhenModal([disk, index](QWidget* modal) {
    auto* dialog = qobject_cast<TFPartitionDialog*>(modal);
    QVERIFY(dialog);
    dialog->Tree()->setCurrentItem(dialog->Nodes[disk][index]);
    dialog->findChild<QPushButton*>("FBOk")->click();
  });
}

// Runs `step` once, at the first progress call of a copy from `source`, when the first block is
// on the target.
class AtFirstCopyBlock {
 public:
  AtFirstCopyBlock(const TPartitionTable* source, std::function<void()> step) {
    poll_.setInterval(0);
    QObject::connect(&poll_, &QTimer::timeout, [this, source, step] {
      if (!FCopy->isVisible() || !source->CopyContext) return;
      poll_.stop();
      ran_ = true;
      step();
    });
    poll_.start();
  }
  bool Ran() const { return ran_; }

 private:
  QTimer poll_;
  bool ran_ = false;
};

class PrintDialogDouble : public IPrintDialogs {
 public:
  PrintDialogDouble() { SetPrintDialogs(this); }
  ~PrintDialogDouble() override { SetPrintDialogs(nullptr); }
  bool Confirm(QPrinter& printer, QWidget*) override {
    ++Shown;
    printer.setCopyCount(Copies);
    return Answer;
  }
  int Copies = 1;
  bool Answer = true;
  int Shown = 0;
};

// The extended-table command waits in a loop of its own until its logical-drive window closes.
// The watch ends such a window that the test does not close itself: at once where none should
// open, else after some seconds, and says what it ended; so a fault fails the check that names it
// instead of blocking the whole binary until ctest's limit.
class LogicalDriveWindowWatch {
 public:
  static constexpr qint64 kBoundMs = 10000;
  LogicalDriveWindowWatch(TFMain* main, bool expected) {
    poll_.setInterval(50);
    QObject::connect(&poll_, &QTimer::timeout, [this, main, expected] {
      for (QMdiSubWindow* child : main->MdiArea()->subWindowList()) {
        auto* window = qobject_cast<TFPartitionTable*>(child);
        if (!window || window->Kind() != tablekind::Extended) continue;
        if (!clock_.isValid()) clock_.start();
        if (expected && !clock_.hasExpired(kBoundMs)) return;
        Seen = (expected ? QString("the logical-drive window was still open after %1 ms: '%2'").arg(kBoundMs)
                         : QString("a logical-drive window opened where none should: '%1'"))
                   .arg(window->windowTitle());
        if (TPartitionTable* table = window->PartitionTable()) table->Modified = false;  // no question
        window->close();
        return;
      }
    });
    poll_.start();
  }
  QString Seen;  // empty while the watch ended nothing

 private:
  QTimer poll_;
  QElapsedTimer clock_;
};

// Opens the logical-drive window from the disk window's row `row` and runs `step` in it, which
// closes it; a window left open is ended by the watch and fails the check. A step that did not
// run by the end is dropped with `scope`, as its captures end here.
void InLogicalDriveWindow(const RealProgram& program, int row, std::function<void(TFPartitionTable*)> step) {
  TFPartitionTable* disk = TableWindows[0];
  QObject scope;
  QTimer::singleShot(0, &scope, [&] {
    auto* logical = qobject_cast<TFPartitionTable*>(program.Main()->MdiArea()->activeSubWindow());
    QVERIFY(logical && logical != disk);
    step(logical);
  });
  Select(disk, row);
  const LogicalDriveWindowWatch watch(program.Main(), true);
  program.Item("MEExtended")->trigger();
  QVERIFY2(watch.Seen.isEmpty(), qPrintable(watch.Seen));
}

QString ErrorBoxText(int context, TResult code, std::string_view name = {}) {
  return QString::fromStdString(Cp1252ToUtf8(ErrorText(static_cast<std::int16_t>(context), code, name)));
}

// An image held against the copy made of it at construction, by cmp.
class ImageCopy {
 public:
  explicit ImageCopy(const std::filesystem::path& image) : image_(image.string()), copy_(image_ + ".before") {
    int code = -1;
    RunCommand("cp --sparse=always " + ShellQuote(image_) + " " + ShellQuote(copy_), &code);
    if (code != 0) copy_.clear();  // every comparison then fails
  }
  // Empty where the image is the copy, else cmp's report: over the whole image, or over `count`
  // sectors from `first`.
  std::string Changes() const { return Cmp(""); }
  std::string ChangesIn(std::uint64_t first, std::uint64_t count) const {
    return Cmp(" -i " + std::to_string(first * 512) + " -n " + std::to_string(count * 512));
  }

 private:
  std::string Cmp(const std::string& options) const {
    int code = -1;
    const std::string out = RunCommand("cmp" + options + " " + ShellQuote(image_) + " " + ShellQuote(copy_), &code);
    return code == 0 ? std::string() : "cmp (exit " + std::to_string(code) + "): " + out;
  }
  std::string image_, copy_;
};

// fsck.fat -n on `count` sectors of the image from `first`: empty when it finds the volume clean,
// else what it says.
std::string FsckFatProblems(const TempDisks& images, int disk, std::uint64_t first, std::uint64_t count) {
  const std::string part = (images.Folder() / "fsck-part.img").string();
  int exitCode = -1;
  RunCommand("dd if=" + ShellQuote(images.ImagePath(disk).string()) + " of=" + ShellQuote(part) + " bs=512 skip=" +
                 std::to_string(first) + " count=" + std::to_string(count) + " status=none",
             &exitCode);
  if (exitCode != 0) return "dd could not cut the volume";
  const std::string fsck = RunCommand("fsck.fat -n " + ShellQuote(part), &exitCode);
  const bool clean = exitCode == 0 && fsck.find("WARNING") == std::string::npos && fsck.find("rror") == std::string::npos;
  return clean ? std::string() : "fsck.fat (exit " + std::to_string(exitCode) + "): " + fsck;
}

// A file of the FAT volume at sector `first`, as mtype reads it; its exit code through exitCode.
std::string MtypeFile(const std::filesystem::path& image, std::uint64_t first, const std::string& file, int* exitCode) {
  return RunCommand("MTOOLS_SKIP_CHECK=1 mtype -i " + ShellQuote(image.string()) + "@@" + std::to_string(first * 512) +
                        " ::" + file,
                    exitCode);
}

}  // namespace

class TableCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InstallQtHooks(); }
  void init() { config_ = std::make_unique<ConfigFolder>(); }

  // Every item, button and popup item per table kind and selected row.
  void changeMenuEnabled_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<bool>("letter");
    const QString all = "MFOpenPart MFSavePart MFCopyPart MFCopyDisk MEInsert MEEdit MEDestroy MEDelete";
    QTest::newRow("MBR, no row") << "mbr" << -1 << "MFCopyDisk MEInsert MEExtended" << false;
    QTest::newRow("MBR, first row, letter") << "mbr" << 0 << all + " MEMoveDown MEActive MEFormat MEExtended" << true;
    QTest::newRow("MBR, extended row") << "mbr" << 1
                                       << "MFOpenPart MFSavePart MFCopyDisk MEInsert MEEdit MEDestroy MEDelete MEMoveUp "
                                          "MEMoveDown MEActive MEExtended"
                                       << false;
    QTest::newRow("MBR, free row") << "mbr" << 2 << "MFCopyDisk MEInsert MEEdit MEExtended" << false;
    QTest::newRow("MBR, last row") << "mbr" << 3 << all + " MEMoveUp MEActive MEFormat MEExtended" << false;
    QTest::newRow("MBR full, no row") << "mbr-full" << -1 << "MFCopyDisk MEExtended" << false;
    QTest::newRow("MBR full, used row")
        << "mbr-full" << 2
        << "MFOpenPart MFSavePart MFCopyPart MFCopyDisk MEEdit MEDestroy MEDelete MEMoveUp MEMoveDown MEActive MEFormat MEExtended"
        << false;
    QTest::newRow("logical drives, no row") << "logical" << -1 << "MFCopyDisk MEInsert" << false;
    QTest::newRow("logical drives, used row") << "logical" << 0 << all + " MEActive MEFormat" << false;
    QTest::newRow("logical drives, free row") << "logical" << 1 << "MFCopyDisk MEInsert MEEdit" << false;
    QTest::newRow("boot list, first row") << "list" << 0 << all + " MEMoveDown MEFormat" << false;
    QTest::newRow("boot list, extended row")
        << "list" << 5 << "MFOpenPart MFSavePart MFCopyDisk MEInsert MEEdit MEDestroy MEDelete MEMoveUp MEMoveDown" << false;
    QTest::newRow("boot list, last row") << "list" << 14 << all + " MEMoveUp MEFormat" << false;
    // Another system's extended partition (85h) is not formatted or copied either.
    QTest::newRow("boot list, 85h row")
        << "list" << 7 << "MFOpenPart MFSavePart MFCopyDisk MEInsert MEEdit MEDestroy MEDelete MEMoveUp MEMoveDown" << false;
    QTest::newRow("MBR, 85h row") << "other-mbr" << 1
                                  << "MFOpenPart MFSavePart MFCopyDisk MEInsert MEEdit MEDestroy MEDelete MEMoveUp "
                                     "MEMoveDown MEActive"
                                  << false;
    QTest::newRow("MBR of a boot-manager disk, used row") << "bm-disk" << 0 << "MFCopyDisk MEInsert" << false;
  }
  void changeMenuEnabled() {
    QFETCH(QString, setup);
    QFETCH(int, row);
    QFETCH(QString, enabled);
    QFETCH(bool, letter);
    RecordingMessages messages;
    std::unique_ptr<TempDisks> images;
    std::unique_ptr<RealProgram> real;
    std::unique_ptr<Program> fake;
    TTableHolder logical;
    TFPartitionTable* window = nullptr;
    QPointer<TFPartitionTable> extra;
    if (setup == "mbr" || setup == "mbr-full" || setup == "logical") {
      images = std::make_unique<TempDisks>(std::vector<DiskSpec>{DiskSpec{60, 255, 63}},
                                           std::vector<LetterSpec>{{'C', 0, 63, 10 * kCyl - 63}});
      LayOut(*images, setup == "mbr-full");
      real = std::make_unique<RealProgram>();
      QVERIFY(real->started);
      window = TableWindows[0];
      if (setup == "logical") {
        TResult code = 99;
        logical = TExtendedPartitionTable::Create(0x80, 10 * kCyl, 30 * kCyl - 1, nullptr, code);
        QCOMPARE(code, rc::Ok);
        extra = TFPartitionTable::Create(real->Main()->MdiArea(), tablekind::Extended, 0x80, &logical,
                                         real->Main()->BootstrapRef, nullptr);
        window = extra;
        real->Main()->MdiArea()->setActiveSubWindow(window);
      }
    } else {
      images = std::make_unique<TempDisks>(std::vector<DiskSpec>{DiskSpec{}, DiskSpec{}});
      fake = std::make_unique<Program>(Program::SetupFor(*images, 2, {false, true}));
      QVERIFY(fake->Startup());
      fake->bootstrap->Bm(1)->Put(0, 0x06, 63, 1000);
      fake->bootstrap->Bm(1)->Put(5, 0x05, 2000, 3000);
      fake->bootstrap->Bm(1)->Put(7, 0x85, 3100, 3900);
      fake->bootstrap->Bm(1)->Put(14, 0x0B, 4000, 5000);
      fake->bootstrap->Mbr(1)->Put(0, 0x06, 63, 1000);
      fake->bootstrap->Mbr(0)->Put(0, 0x06, 63, 1000);
      fake->bootstrap->Mbr(0)->Put(1, 0x85, 2000, 3000);
      window = TableWindows[setup == "other-mbr" ? 0 : 1];
      if (setup == "bm-disk") {
        extra = TFPartitionTable::Create(fake->main->MdiArea(), tablekind::Mbr, 0x81, fake->bootstrap->MBRTables[1],
                                         fake->main->BootstrapRef, &fake->bootstrap->BMOnDisk);
        window = extra;
      }
      fake->main->MdiArea()->setActiveSubWindow(window);
      window->UpdateRows(0, 14);
    }
    QVERIFY(window);
    QCOMPARE(static_cast<QMdiSubWindow*>(window), window->mdiArea()->activeSubWindow());
    Select(window, row);

    QMainWindow* main = FMain;
    auto item = [main](const QString& name) { return main->findChild<QAction*>(name); };
    // Hidden actions read back as disabled: moving is seen in the popup, the items that no menu
    // shows (partition files, destroy, disk copy) are left out of the comparison.
    const QStringList unseen = {"MFOpenPart", "MFSavePart", "MFCopyDisk", "MEDestroy"};
    QStringList wanted = enabled.split(' ');
    for (const QString& name : unseen) wanted.removeAll(name);
    auto state = [&](const QString& n) {
      if (n == "MEMoveUp") return window->PopupItem(popupitem::PMMoveUp)->isEnabled();
      if (n == "MEMoveDown") return window->PopupItem(popupitem::PMMoveDown)->isEnabled();
      return !unseen.contains(n) && item(n)->isEnabled();
    };
    QCOMPARE(EnabledOf(kRowItems, state), wanted.join(' '));
    for (const char* always : {"MFOpen", "MFSave", "MFPrint", "MFClose"}) QVERIFY2(item(always)->isEnabled(), always);
    // Tool buttons and popup items copy the main menu.
    const std::vector<std::pair<const char*, const char*>> buttons = {
        {"TBInsert", "MEInsert"}, {"TBEdit", "MEEdit"},     {"TBDestroy", "MEDestroy"}, {"TBDelete", "MEDelete"},
        {"TBActive", "MEActive"}, {"TBExtended", "MEExtended"}, {"TBOpen", "MFOpen"},   {"TBSave", "MFSave"}};
    for (const auto& [button, menu] : buttons)
      if (item(menu)->isVisible()) QVERIFY2(main->findChild<QToolButton*>(button)->isEnabled() == item(menu)->isEnabled(), button);
    const std::vector<std::pair<int, const char*>> popups = {
        {popupitem::PMInsert, "MEInsert"},     {popupitem::PMEdit, "MEEdit"},         {popupitem::PMDestroy, "MEDestroy"},
        {popupitem::PMDelete, "MEDelete"},     {popupitem::PMMoveUp, "MEMoveUp"},     {popupitem::PMMoveDown, "MEMoveDown"},
        {popupitem::PMActive, "MEActive"},     {popupitem::PMFormat, "MEFormat"},     {popupitem::PMOpen, "MFOpen"},
        {popupitem::PMSave, "MFSave"},         {popupitem::PMCopyPartition, "MFCopyPart"},
        {popupitem::PMOpenPartition, "MFOpenPart"}, {popupitem::PMSavePartition, "MFSavePart"}};
    for (const auto& [popup, menu] : popups)
      if (item(menu)->isVisible() && window->PopupItem(popup)->isVisible())
        QVERIFY2(window->PopupItem(popup)->isEnabled() == item(menu)->isEnabled(), menu);
    QCOMPARE(window->PopupItem(popupitem::PMExplorer)->isEnabled(), letter);
    QCOMPARE(window->PopupItem(popupitem::PMScanDisk)->isEnabled(), letter);
    QCOMPARE(window->PopupItem(popupitem::PMClose)->isEnabled(), row < 0);

    QStringList visible;
    for (int i = 0; i < popupitem::Count; ++i)
      if (window->PopupItem(i)->isVisible()) visible << window->PopupItem(i)->objectName();
    const QString withRow = "PMCopyPartition PMSTransferPartition PMExplorer PMScanDisk PMSExplorer PMDelete PMSFormat "
                            "PMActive PMFormat PMSMove PMMoveUp PMMoveDown PMSEdit PMEdit";
    const QString withoutRow = "PMInsert PMSTransfer PMOpen PMSave PMSClose PMClose";
    QCOMPARE(visible.join(' '), row >= 0 ? withRow : withoutRow);
    QCOMPARE(window->PopupMenu()->defaultAction(), row >= 0 ? window->PopupItem(popupitem::PMEdit) : nullptr);
    if (extra) {
      extra->ModalResult = closeresult::Discarded;
      extra->close();
      delete extra.data();
    }
  }

  // The commands reach the window that was active last, also after a modal dialog.
  void bindingFollowsTheActiveWindow() {
    TempDisks images({DiskSpec{30, 255, 63}, DiskSpec{30, 255, 63}});
    for (int d = 0; d < 2; ++d) {
      PartitionImageBuilder b;
      b.Primary(0, 0x06, 63, 10 * kCyl - 1).Primary(1, 0x06, 10 * kCyl, 20 * kCyl - 1);
      b.WriteTo(images.ImagePath(d));
    }
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    QMdiArea* area = program.Main()->MdiArea();
    area->setActiveSubWindow(TableWindows[1]);
    Select(TableWindows[1], 1);
    program.Item("MEActive")->trigger();
    const ModalStep about = WhenModal([](QWidget* dialog) { dialog->findChild<QPushButton*>("FBOk")->click(); });
    program.Item("MHAbout")->trigger();
    QVERIFY(about.Ran());
    program.Button("TBDelete")->click();  // the question is answered Yes
    auto* second = TableWindows[1]->PartitionTable();
    auto* first = TableWindows[0]->PartitionTable();
    QVERIFY(!second->IsUsed(1));
    QVERIFY(second->IsUsed(0) && first->IsUsed(0) && first->IsUsed(1));
    QVERIFY(!first->Modified);
    area->setActiveSubWindow(TableWindows[0]);
    Select(TableWindows[0], 0);
    program.Item("MEActive")->trigger();
    QCOMPARE(first->Entries[0].Boot != 0, true);
    QCOMPARE(second->Entries[0].Boot, std::uint8_t{0});
    // The last window closed: its items are disabled.
    TableWindows[0]->PartitionTable()->Modified = false;
    TableWindows[1]->PartitionTable()->Modified = false;
    QVERIFY(TableWindows[0]->close());
    QVERIFY(TableWindows[1]->close());
    for (const char* name : {"MFOpen", "MFSave", "MFPrint", "MFClose", "MEInsert", "MEEdit", "MEActive"})
      QVERIFY2(!program.Item(name)->isEnabled(), name);
  }

  // New (twice, one typed as 0B), move down, activate, save; then remove; sfdisk reads each state.
  void entriesReachTheDisk() {
    BlankDiskProgram session;
    TempDisks& images = session.images;
    RecordingMessages& messages = session.messages;
    RealProgram& program = *session.program;
    QVERIFY(program.started);
    TFPartitionTable* window = TableWindows[0];
    ModalStep filled = FillPartitionDialog(9);
    program.Item("MEInsert")->trigger();
    QVERIFY(filled.Ran());
    filled = FillPartitionDialog(19, "0b");
    program.Button("TBInsert")->click();
    QVERIFY(filled.Ran());
    QVERIFY2(messages.Boxes.empty(), qPrintable(messages.Texts().join('\n')));
    Select(window, 1);
    window->PopupItem(popupitem::PMMoveDown)->trigger();
    QCOMPARE(window->FocusedRow(), 2);
    Select(window, 0);
    program.Item("MEActive")->trigger();
    messages.Answers = {idbtn::Yes};
    QVERIFY(program.Item("MFClose")->isEnabled());
    program.Item("MFClose")->trigger();
    QVERIFY(!TableWindowOpen[0]);
    const std::filesystem::path image = images.ImagePath(0);
    std::vector<ToolPartition> parts = SfdiskPartitions(image);
    QCOMPARE(parts.size(), std::size_t{2});
    QCOMPARE(parts[0], (ToolPartition{1, 63, 10 * kCyl - 63, 0x06, true}));
    QCOMPARE(parts[1], (ToolPartition{3, 10 * kCyl, 10 * kCyl, 0x0B, false}));
    QVERIFY2(SfdiskVerify(image).find("No errors detected") != std::string::npos, SfdiskVerify(image).c_str());

    // Removing asks first; the entry text is read after the removal (no box when it worked).
    program.Item("MWPartition1")->trigger();
    window = TableWindows[0];
    Select(window, 2);
    messages.Boxes.clear();
    messages.Answers = {idbtn::No};
    program.Item("MEDelete")->trigger();
    QVERIFY(window->PartitionTable()->IsUsed(2));
    messages.Answers = {idbtn::Yes};
    program.Item("MEDelete")->trigger();
    QVERIFY(!window->PartitionTable()->IsUsed(2));
    QCOMPARE(messages.Boxes.size(), std::size_t{2});
    QCOMPARE(messages.Boxes[0].Text,
             std::string("Wenn Sie die Partition entfernen werden alle vorhandenen Daten unwiderruflich zerstört! Entfernen?"));
    QCOMPARE(messages.Boxes[0].Kind, int{mbkind::Confirmation});
    messages.Answers = {idbtn::Yes};
    QVERIFY(window->close());
    parts = SfdiskPartitions(image);
    QCOMPARE(parts.size(), std::size_t{1});
    QCOMPARE(parts[0].Type, std::uint8_t{0x06});
  }

  void newWithoutAFreeEntry() {
    TempDisks images({DiskSpec{60, 255, 63}});
    LayOut(images, true);
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    TableWindows[0]->PopupItem(popupitem::PMInsert)->setEnabled(true);
    TableWindows[0]->PopupItem(popupitem::PMInsert)->trigger();
    QCOMPARE(messages.Texts(), QStringList{"Keine freie Partition verfügbar!"});
    QCOMPARE(messages.Boxes[0].Kind, int{mbkind::Error});
  }

  // A new entry the table refuses: the overlap text with the code; a change it refuses: the
  // change error with the code. Neither touches the entry.
  void propertiesReportRefusals() {
    TempDisks images({DiskSpec{60, 255, 63}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 1));
    MemoryTable* table = program.bootstrap->Mbr(0);
    table->Put(0, 0x06, 63, 10 * kCyl - 1, Oem("DATEN"));
    QVERIFY(program.Startup());
    TFPartitionTable* window = TableWindows[0];
    window->UpdateRows(0, 3);
    table->AddResult = rc::Overlap;
    const ModalStep filled = FillPartitionDialog(19);
    program.main->findChild<QAction*>("MEInsert")->trigger();
    QVERIFY(filled.Ran());
    QCOMPARE(messages.Texts(), QStringList{"Die Angaben überschneiden sich mit einer anderen Partition! (223)"});
    QCOMPARE(messages.Boxes[0].Kind, int{mbkind::Error});
    QVERIFY(!table->IsUsed(1));

    messages.Boxes.clear();
    table->ChangeResult = rc::Overlap;
    Select(window, 0);
    const ModalStep changed = WhenPartitionDialog([](TFPartition* dialog) {
      dialog->NameField()->setText("NEU");
      dialog->findChild<QPushButton*>("FBOk")->click();
      if (dialog->isVisible()) dialog->findChild<QPushButton*>("FBCancel")->click();
    });
    program.main->findChild<QAction*>("MEEdit")->trigger();
    QVERIFY(changed.Ran());
    QCOMPARE(messages.Texts(), QStringList{ErrorBoxText(3, rc::Overlap)});
    QCOMPARE(table->Entries[0].Name, Oem("DATEN"));
    QVERIFY(!table->Modified);
  }

  // Save a .bmt, change the table, load it back, write: sfdisk sees the saved layout; a file that
  // does not fit gives one box.
  void tableFiles() {
    TempDisks images({DiskSpec{60, 255, 63}});
    LayOut(images, false);
    RecordingMessages messages;
    ScriptedFileDialogs files;
    RealProgram program;
    QVERIFY(program.started);
    TFPartitionTable* window = TableWindows[0];
    const std::vector<ToolPartition> before = SfdiskPartitions(images.ImagePath(0));
    const QString bmt = QString::fromStdString((images.Folder() / "saved.bmt").string());
    files.Answers = {bmt};
    program.Item("MFSave")->trigger();
    QVERIFY(QFile::exists(bmt));
    QCOMPARE(files.Requests.back().Title, QString("Partitionstabelle speichern"));
    QCOMPARE(files.Requests.back().FileName, QString("HDD1.bmt"));
    QCOMPARE(files.Requests.back().Filter, QString("Partitionstabelle (*.bmt)|*.bmt"));
    QCOMPARE(files.Requests.back().HelpContext, 370);
    Select(window, 3);
    messages.Answers = {idbtn::Yes};
    program.Item("MEDelete")->trigger();
    QVERIFY(!window->PartitionTable()->IsUsed(3));

    messages.Boxes.clear();
    messages.Answers = {idbtn::Yes};
    files.Answers = {bmt};
    program.Button("TBOpen")->click();
    QCOMPARE(files.Requests.back().Title, QString("Partitionstabelle öffnen"));
    QCOMPARE(files.Requests.back().HelpContext, 360);
    QCOMPARE(messages.Boxes.size(), std::size_t{1});  // the warning only
    QCOMPARE(messages.Boxes[0].Kind, int{mbkind::Warning});
    QVERIFY(window->PartitionTable()->IsUsed(3));
    QCOMPARE(window->ListView()->topLevelItem(3)->text(6), QString("0B: FAT 32"));

    // A file of another disk's size.
    const QString garbage = QString::fromStdString((images.Folder() / "other.bmt").string());
    {
      QFile f(garbage);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(100, 'x'));
    }
    messages.Boxes.clear();
    messages.Answers = {idbtn::Yes};
    files.Answers = {garbage};
    program.Item("MFOpen")->trigger();
    QCOMPARE(messages.Texts(),
             (QStringList{"Wollen Sie die Partitionstabelle wirklich neu laden? (Alle Daten der Festplatte können zerstört werden!)",
                          "Die Datei enthält keine gültigen Daten, die zu dieser Festplatte passen!"}));
    // A file whose extended partition ends under its logical drive, with a partition behind it.
    const QString shrinks = QString::fromStdString((images.Folder() / "shrinks.bmt").string());
    {
      QFile f(shrinks);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("[Global]\nCylinder=60\nHeads=255\nSectors=63\n"
              "[Partition 1]\nStartCylinder=0\nStartHead=1\nStartSector=1\nEndCylinder=9\nEndHead=254\nEndSector=63\nID=06\n"
              "[Partition 2]\nStartCylinder=10\nStartHead=0\nStartSector=1\nEndCylinder=14\nEndHead=254\nEndSector=63\nID=05\n"
              "[Partition 3]\nStartCylinder=15\nStartHead=0\nStartSector=1\nEndCylinder=19\nEndHead=254\nEndSector=63\nID=06\n"
              "[Partition 4]\nStartCylinder=30\nStartHead=0\nStartSector=1\nEndCylinder=39\nEndHead=254\nEndSector=63\nID=0B\n");
    }
    messages.Boxes.clear();
    messages.Answers = {idbtn::Yes};
    files.Answers = {shrinks};
    program.Item("MFOpen")->trigger();
    QCOMPARE(messages.Texts(),
             (QStringList{"Wollen Sie die Partitionstabelle wirklich neu laden? (Alle Daten der Festplatte können zerstört werden!)",
                          "Die Datei enthält keine gültigen Daten, die zu dieser Festplatte passen!"}));
    QCOMPARE(window->PartitionTable()->Entries[1].Last, 30 * kCyl - 1);
    QVERIFY(!window->PartitionTable()->IsUsed(2));
    messages.Answers = {idbtn::Yes, idbtn::No};  // save; no partition is active: leave it so
    QVERIFY(window->close());
    QCOMPARE(SfdiskPartitions(images.ImagePath(0)), before);
  }

  // n copies give n jobs on the chosen printer; the PDF holds the report's rows.
  void print() {
    TempDisks images({DiskSpec{60, 255, 63}});
    LayOut(images, false);
    RecordingMessages messages;
    PrintDialogDouble dialogs;
    const std::string pdf = (images.Folder() / "report.pdf").string();
    qputenv("DVWIN_PRINT_TO", QByteArray::fromStdString(pdf));
    RealProgram program;
    QVERIFY(program.started);
    dialogs.Answer = false;
    program.Item("MFPrint")->trigger();
    QVERIFY(!QFile::exists(QString::fromStdString(pdf)));
    dialogs.Answer = true;
    dialogs.Copies = 2;
    program.Button("TBPrint")->click();
    QCOMPARE(dialogs.Shown, 2);
    QCOMPARE(SharedPrinter().copyCount(), 1);
    QVERIFY(messages.Boxes.empty());
    // A job that cannot start: its code in the print error, once per copy.
    qputenv("DVWIN_PRINT_TO", QByteArray::fromStdString((images.Folder() / "no" / "report.pdf").string()));
    program.Item("MFPrint")->trigger();
    qunsetenv("DVWIN_PRINT_TO");
    QCOMPARE(messages.Texts(), QStringList(2, ErrorBoxText(66, rc::WriteError)));
    const std::string text = RunCommand("pdftotext -layout " + ShellQuote(pdf) + " -");
    QVERIFY2(HasRow(text, {"0", "0", "00", "0", "1", "1", "06", "9", "254", "63", "63", "160587"}), text.c_str());
    QVERIFY2(HasRow(text, {"0", "3", "00", "30", "0", "1", "0B", "39", "254", "63", "481950", "160650"}), text.c_str());
  }

  void explorerAndScanDisk() {
    TempDisks images({DiskSpec{60, 255, 63}}, {{'C', 0, 63, 10 * kCyl - 63}});
    LayOut(images, false);
    RecordingMessages messages;
    RecordingShell shell;
    RealProgram program;
    QVERIFY(program.started);
    TFPartitionTable* window = TableWindows[0];
    Select(window, 0);
    window->PopupItem(popupitem::PMExplorer)->trigger();
    window->PopupItem(popupitem::PMScanDisk)->trigger();
    const QString scandisk = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + "\\ScanDskW.exe";
    QCOMPARE(shell.Requests, (QStringList{"Explore|C:\\|0", "Open|" + scandisk + "|C:"}));
    QVERIFY(messages.Boxes.empty());
    shell.Result = 2;
    window->PopupItem(popupitem::PMExplorer)->trigger();
    QCOMPARE(messages.Texts(), QStringList{"Die Datei C:\\ kann nicht geöffnet werden!"});
    Select(window, 3);
    QVERIFY(!window->PopupItem(popupitem::PMExplorer)->isEnabled());
  }

  // The logical-drive window: quasi-modal, everything else disabled meanwhile; a logical drive
  // added there reaches the chain.
  void logicalDriveWindow() {
    TempDisks images({DiskSpec{60, 255, 63}});
    LayOut(images, false);
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    TFPartitionTable* parent = TableWindows[0];
    Select(parent, 0);  // not extended: the extended entry with the highest index is taken
    bool checked = false;
    QTimer::singleShot(0, [&] {
      QMdiSubWindow* active = program.Main()->MdiArea()->activeSubWindow();
      auto* logical = qobject_cast<TFPartitionTable*>(active);
      QVERIFY(logical && logical != parent);
      QCOMPARE(logical->Kind(), tablekind::Extended);
      QCOMPARE(parent->FocusedRow(), 1);
      QVERIFY(!parent->isEnabled());
      QVERIFY(!program.Item("MWPartition1")->isEnabled());
      QVERIFY(!program.Button("TBPartition1")->isEnabled());
      // A second logical drive, written by the window's close.
      const ModalStep filled = FillPartitionDialog(29);
      Select(logical, -1);
      program.Item("MEInsert")->trigger();
      QVERIFY(filled.Ran());
      QCOMPARE(logical->PartitionTable()->UsedCount(), 2);
      messages.Answers = {idbtn::Yes};
      logical->close();
      checked = true;
    });
    const LogicalDriveWindowWatch watch(program.Main(), true);
    program.Item("MEExtended")->trigger();
    QVERIFY2(watch.Seen.isEmpty(), qPrintable(watch.Seen));
    QVERIFY(checked);
    QVERIFY(parent->isEnabled());
    QVERIFY(program.Item("MWPartition1")->isEnabled());
    QCOMPARE(program.Main()->MdiArea()->subWindowList().size(), 1);
    const std::vector<ToolPartition> parts = SfdiskPartitions(images.ImagePath(0));
    QCOMPARE(parts.size(), std::size_t{5});
    QCOMPARE(parts[4].Number, 6);
    QCOMPARE(parts[4].Start + parts[4].Size, std::uint64_t{30} * kCyl);
    QVERIFY2(SfdiskVerify(images.ImagePath(0)).find("No errors detected") != std::string::npos,
             SfdiskVerify(images.ImagePath(0)).c_str());
  }

  // Close result 2 (the changes discarded, or nothing changed): the window is freed once, nothing
  // reaches the chain and everything is enabled again.
  void logicalDriveWindowDiscarded() {
    LaidOutProgram run;
    QVERIFY(run.program.started);
    TFPartitionTable* parent = TableWindows[0];
    for (const bool changed : {true, false}) {
      QPointer<TFPartitionTable> logical;
      int result = -1;
      QTimer::singleShot(0, [&] {
        logical = qobject_cast<TFPartitionTable*>(run.program.Main()->MdiArea()->activeSubWindow());
        QVERIFY(logical && logical != parent);
        connect(logical.data(), &TFTable::closeResultSet, [&result](int r) { result = r; });
        if (changed) {
          const ModalStep filled = FillPartitionDialog(29);
          Select(logical, -1);
          run.program.Item("MEInsert")->trigger();
          QVERIFY(filled.Ran());
          QCOMPARE(logical->PartitionTable()->UsedCount(), 2);
        }
        run.messages.Boxes.clear();
        run.messages.Answers = {idbtn::No};
        logical->close();
      });
      Select(parent, 1);
      const LogicalDriveWindowWatch watch(run.program.Main(), true);
      run.program.Item("MEExtended")->trigger();
      QVERIFY2(watch.Seen.isEmpty(), qPrintable(watch.Seen));
      QCOMPARE(result, closeresult::Discarded);
      QCOMPARE(run.messages.Boxes.size(), std::size_t{changed ? 1u : 0u});
      QVERIFY(!logical);
      QCOMPARE(run.program.Main()->MdiArea()->subWindowList().size(), 1);
      QVERIFY(parent->isEnabled());
      QVERIFY(run.program.Item("MWPartition1")->isEnabled());
      QVERIFY(run.program.Button("TBPartition1")->isEnabled());
      QCOMPARE(SfdiskPartitions(run.disk.images.ImagePath(0)), run.disk.before);
    }
  }

  // Closing the main window while the logical-drive window is open and changed closes that window
  // first, with its question: Cancel keeps both open and drops that close for good; No drops the
  // change and frees the window once, the command ends, and only then the main window closes. A
  // window closed by itself after that Cancel leaves the main window open.
  void mainWindowClosesTheLogicalDriveWindowFirst_data() {
    QTest::addColumn<bool>("closedItself");
    QTest::newRow("Abbrechen, then Nein") << false;
    QTest::newRow("Abbrechen, then the window's own close") << true;
  }
  void mainWindowClosesTheLogicalDriveWindowFirst() {
    QFETCH(bool, closedItself);
    LaidOutProgram run;
    QVERIFY(run.program.started);
    TFPartitionTable* parent = TableWindows[0];
    QPointer<TFPartitionTable> logical;
    int freed = 0;
    bool keptByCancel = false, closedByNo = false;
    QTimer::singleShot(0, [&] {
      logical = qobject_cast<TFPartitionTable*>(run.program.Main()->MdiArea()->activeSubWindow());
      QVERIFY(logical && logical != parent);
      connect(logical.data(), &QObject::destroyed, this, [&freed] { ++freed; });
      const ModalStep filled = FillPartitionDialog(29);
      Select(logical, -1);
      run.program.Item("MEInsert")->trigger();
      QVERIFY(filled.Ran());
      run.messages.Answers = {idbtn::Cancel};
      keptByCancel = !run.program.Main()->close() && logical && logical->isVisible() && logical->ModalResult == 0;
      run.messages.Answers = {idbtn::No};
      if (closedItself) {
        closedByNo = logical->close();
      } else {
        // Refused for now: the command that waits on the window must end before the windows go.
        closedByNo = !run.program.Main()->close() && (!logical || !logical->isVisible());
      }
    });
    const LogicalDriveWindowWatch watch(run.program.Main(), true);
    run.program.Item("MEExtended")->trigger();
    QVERIFY2(watch.Seen.isEmpty(), qPrintable(watch.Seen));
    QVERIFY2(keptByCancel, "Cancel in the logical drives' question did not keep the windows open");
    QVERIFY2(closedByNo, "No in the logical drives' question did not close the logical-drive window");
    QVERIFY(!logical);
    QCOMPARE(freed, 1);
    const QString question = "Die Daten der Erweiterten Partitionstabelle wurden geändert. Speichern?";
    QCOMPARE(run.messages.Texts(), QStringList({question, question}));
    if (closedItself) {
      // A close made again once the command ended is posted by then.
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      QVERIFY2(run.program.Main()->isVisible(),
               "the main window closed with the logical-drive window, though Abbrechen had refused its close");
    } else {
      QTRY_VERIFY2(!run.program.Main()->isVisible(), "the main window did not close after the logical-drive window");
    }
    QCOMPARE(run.messages.Texts().size(), 2);
    QCOMPARE(SfdiskPartitions(run.disk.images.ImagePath(0)), run.disk.before);
  }

  // A copy started in the logical-drive window ends only through its progress window: a close of
  // the main window meanwhile is refused without the logical drives' question, the logical-drive
  // window stays, and no close is made later, once that window is closed after the copy.
  void mainWindowRefusesToCloseDuringALogicalDriveCopy() {
    LaidOutProgram run;
    QVERIFY(run.program.started);
    TFPartitionTable* parent = TableWindows[0];
    QPointer<TFPartitionTable> logical;
    bool copied = false, tried = false, refused = false, stayed = false;
    QStringList asked;
    QTimer::singleShot(0, [&] {
      logical = qobject_cast<TFPartitionTable*>(run.program.Main()->MdiArea()->activeSubWindow());
      QVERIFY(logical && logical != parent);
      TPartitionTable* table = logical->PartitionTable();
      QCOMPARE(table->Format(0, TFileSystem::FAT16), rc::Ok);
      // A change in the window, so that its close would ask.
      const ModalStep filled = FillPartitionDialog(29);
      Select(logical, -1);
      run.program.Item("MEInsert")->trigger();
      QVERIFY(filled.Ran());
      Select(logical, 0);
      const ModalStep aimed = AimCopyAt(0, 3);
      const AtFirstCopyBlock during(table, [&] {
        const std::size_t shown = run.messages.Boxes.size();
        run.messages.Answers = {idbtn::Cancel};  // should the question come, the window stays
        refused = !run.program.Main()->close();
        asked = run.messages.Texts().mid(static_cast<int>(shown));
        stayed = logical && logical->isVisible();
        run.messages.Answers.clear();
      });
      run.messages.Answers = {idbtn::Yes};
      run.program.Item("MFCopyPart")->trigger();
      QVERIFY(aimed.Ran());
      tried = during.Ran();
      copied = FCopy->Status == rc::Ok;
      run.messages.Answers = {idbtn::No};
      if (logical) logical->close();
    });
    const LogicalDriveWindowWatch watch(run.program.Main(), true);
    run.program.Item("MEExtended")->trigger();
    QVERIFY2(watch.Seen.isEmpty(), qPrintable(watch.Seen));
    QVERIFY2(tried, "no close was tried while the copy ran");
    QVERIFY2(copied, "the copy in the logical-drive window did not run to its end");
    QVERIFY2(refused, "the main window took a close request during the copy");
    QVERIFY2(asked.isEmpty(), qPrintable("the close during the copy asked: " + asked.join(" | ")));
    QVERIFY2(stayed, "the logical-drive window went during the copy");
    QVERIFY(!logical);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY2(run.program.Main()->isVisible(), "the main window closed after the logical-drive window it had not asked to close");
    parent->PartitionTable()->Modified = false;
  }

  // A chain whose drive lies outside its extended partition: the logical-drive window stays shut
  // with its error, and the disk's own table still retypes the extended entry, at its size.
  void logicalDriveOutsideItsExtendedPartition() {
    TempDisks images({DiskSpec{60, 255, 63}});
    PartitionImageBuilder b;
    b.Primary(0, 0x06, 63, 10 * kCyl - 1)
        .Primary(1, 0x05, 10 * kCyl, 30 * kCyl - 1)
        .Primary(3, 0x0B, 30 * kCyl, 40 * kCyl - 1)
        .Ebr(10 * kCyl, EbrSpec{10 * kCyl, LogicalDrive{32 * kCyl, 34 * kCyl - 1, 0x06}, std::nullopt, 0});
    b.WriteTo(images.ImagePath(0));
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    TFPartitionTable* parent = TableWindows[0];
    Select(parent, 1);
    {
      const LogicalDriveWindowWatch watch(program.Main(), false);
      program.Item("MEExtended")->trigger();
      QVERIFY2(watch.Seen.isEmpty(), qPrintable(watch.Seen));
    }
    QCOMPARE(messages.Texts(), QStringList{ErrorBoxText(67, rc::OutOfRange)});
    QCOMPARE(program.Main()->MdiArea()->subWindowList().size(), 1);
    QVERIFY(parent->isEnabled());
    QVERIFY(program.Item("MWPartition1")->isEnabled());

    messages.Boxes.clear();
    bool endLocked = false;
    WhenPartitionDialog([&endLocked](TFPartition* dialog) {
      endLocked = !dialog->Field("FLastCylinder")->isEnabled() && !dialog->Field("FSize")->isEnabled();
      dialog->IdField()->selectAll();
      QTest::keyClicks(dialog->IdField(), "0F");
      dialog->findChild<QPushButton*>("FBOk")->click();
      if (dialog->isVisible()) dialog->findChild<QPushButton*>("FBCancel")->click();
    });
    Select(parent, 1);
    program.Item("MEEdit")->trigger();
    QVERIFY(endLocked);
    QVERIFY2(messages.Boxes.empty(), qPrintable(messages.Texts().join('\n')));
    const TTableEntry& entry = parent->PartitionTable()->Entries[1];
    QCOMPARE(entry.ID, std::uint8_t{0x0F});
    QCOMPARE(entry.Last, 30 * kCyl - 1);
  }

  // Chains other tools wrote open in the logical-drive window with the drives sfdisk lists, in its
  // rows and on its bar, not as free space, and without a write. The format wizard on the second
  // drive formats that drive as sfdisk places it (fsck.fat) and writes nothing outside it. One
  // with two drives in an EBR, which the table cannot hold, opens no window: its error box says so.
  void logicalDriveWindowShowsForeignChains_data() {
    QTest::addColumn<int>("layout");
    QTest::newRow("stray byte in entry 3") << 0;
    QTest::newRow("link in entry 3 (OS/2)") << 1;
    QTest::newRow("link in entry 1 (DR-DOS)") << 2;
    QTest::newRow("last link to a zeroed sector") << 3;
    QTest::newRow("two drives in one EBR") << 4;
  }
  void logicalDriveWindowShowsForeignChains() {
    QFETCH(int, layout);
    const std::function<ForeignChain(const std::filesystem::path&)> builders[] = {
        [](const auto& p) { return StrayByteChain(p, 3); }, OsTwoChain, DrDosChain, ZeroEndChain, TwoDrivesInOneEbr};
    const bool twoInOne = layout == 4;
    TempDisks images({DiskSpec{kForeignCylinders, 255, 63}});
    const std::string image = images.ImagePath(0).string();
    builders[layout](image);
    QStringList expected;
    const std::vector<ToolPartition> partitions = SfdiskPartitions(image);
    std::vector<ToolPartition> drives;
    for (const ToolPartition& p : partitions)
      if (p.Number >= 5) {
        expected << QString("%1 - %2").arg(p.Start / kCyl).arg((p.Start + p.Size - 1) / kCyl);
        drives.push_back(p);
      }
    QVERIFY2(expected.size() >= 2, "sfdisk lists no chain");
    const ImageCopy before(image);
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    TFPartitionTable* parent = TableWindows[0];
    QStringList rows, boxesAtOpen;
    std::string writtenAtOpen;
    QString status;
    int panels = 0;
    if (twoInOne) {
      Select(parent, 1);
      program.Item("MEExtended")->trigger();
      QCOMPARE(messages.Texts(), QStringList{ErrorBoxText(67, rc::InvalidEbr)});
      QCOMPARE(program.Main()->MdiArea()->activeSubWindow(), static_cast<QWidget*>(parent));
      const std::string changed = before.Changes();
      QVERIFY2(changed.empty(), changed.c_str());
      return;
    }
    InLogicalDriveWindow(program, 1, [&](TFPartitionTable* logical) {
      boxesAtOpen = messages.Texts();
      writtenAtOpen = before.Changes();
      QTreeWidget* list = logical->ListView();
      for (int r = 0; r < list->topLevelItemCount(); ++r)
        if (!list->topLevelItem(r)->text(2).isEmpty())
          rows << list->topLevelItem(r)->text(2) + " - " + list->topLevelItem(r)->text(4);
      for (const QLabel* panel : logical->findChildren<QLabel*>(QRegularExpression("^BarPanel")))
        if (!panel->isHidden()) ++panels;
      const ModalStep formatted = WhenModal([&status](QWidget* modal) {
        auto* wizard = qobject_cast<TFFormat*>(modal);
        QVERIFY(wizard);
        wizard->Button("FBForward")->click();
        wizard->Button("FBForward")->click();
        status = wizard->StatusName();
        wizard->Button("FBCancel")->click();
      });
      Select(logical, 1);
      program.Item("MEFormat")->trigger();
      QVERIFY(formatted.Ran());
      messages.Answers = {idbtn::Yes};
      logical->close();
    });
    QCOMPARE(rows, expected);
    QCOMPARE(panels, expected.size());
    QCOMPARE(boxesAtOpen, QStringList{});
    QVERIFY2(writtenAtOpen.empty(), ("the window's opening wrote: " + writtenAtOpen).c_str());
    QCOMPARE(status, QString("StatusDone"));
    // The format took the drive's 0Bh to FAT16's 06h: the window's close asks, Ja saves the chain.
    QCOMPARE(messages.Texts(), QStringList{"Die Daten der Erweiterten Partitionstabelle wurden geändert. Speichern?"});
    const ToolPartition& target = drives[1];
    const std::string fsck = FsckFatProblems(images, 0, target.Start, target.Size);
    QVERIFY2(fsck.empty(), fsck.c_str());
    std::vector<ToolPartition> retyped = partitions;
    for (ToolPartition& p : retyped)
      if (p.Number == target.Number) p.Type = 0x06;
    QCOMPARE(SfdiskPartitions(image), retyped);
    const std::string verify = SfdiskVerify(image);
    QVERIFY2(verify.find("No errors detected") != std::string::npos, verify.c_str());
    for (const ToolPartition& p : partitions) {
      if (p.Number == target.Number || p.Type == 0x05) continue;
      const std::string changed = before.ChangesIn(p.Start, p.Size);
      QVERIFY2(changed.empty(), qPrintable(QString("partition %1 changed: ").arg(p.Number) + changed.c_str()));
    }
  }

  // A logical drive over the next drive and its EBR (2 heads, 9 sectors): the logical-drive window
  // opens, so that the user can repair the chain; its format wizard refuses the drive with 223 and
  // writes nothing; deleting the drive and saving leaves a chain sfdisk accepts.
  void logicalDriveOverTheNextDrive() {
    TempDisks images({DiskSpec{1000, 2, 9}});
    WriteDriveOverTheNextEbr(images.ImagePath(0));
    QVERIFY(SfdiskVerify(images.ImagePath(0)).find("overlaps partition 6") != std::string::npos);
    const std::string image = images.ImagePath(0).string();
    RunCommand("cp --sparse=always " + ShellQuote(image) + " " + ShellQuote(image + ".before"));
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    TFPartitionTable* parent = TableWindows[0];
    bool checked = false;
    QString status;
    QTimer::singleShot(0, [&] {
      auto* logical = qobject_cast<TFPartitionTable*>(program.Main()->MdiArea()->activeSubWindow());
      QVERIFY(logical && logical != parent);
      QCOMPARE(logical->PartitionTable()->UsedCount(), std::uint8_t{2});
      Select(logical, 0);
      const ModalStep formatted = WhenModal([&status](QWidget* modal) {
        modal->findChild<QPushButton*>("FBForward")->click();
        modal->findChild<QPushButton*>("FBForward")->click();
        if (auto* wizard = qobject_cast<TFFormat*>(modal)) status = wizard->StatusName();
        modal->findChild<QPushButton*>("FBCancel")->click();
      });
      program.Item("MEFormat")->trigger();
      QVERIFY(formatted.Ran());
      QCOMPARE(messages.Boxes.size(), std::size_t{1});
      QVERIFY2(messages.Boxes[0].Text.find("223") != std::string::npos, messages.Boxes[0].Text.c_str());
      int code = -1;
      RunCommand("cmp " + ShellQuote(image) + " " + ShellQuote(image + ".before"), &code);
      QCOMPARE(code, 0);

      messages.Boxes.clear();
      messages.Answers = {idbtn::Yes};
      Select(logical, 0);
      program.Item("MEDelete")->trigger();
      QCOMPARE(logical->PartitionTable()->UsedCount(), std::uint8_t{1});
      messages.Answers = {idbtn::Yes};
      logical->close();
      checked = true;
    });
    Select(parent, 1);
    program.Item("MEExtended")->trigger();
    QVERIFY(checked);
    QCOMPARE(status, QString("StatusFail"));
    const std::string verify = SfdiskVerify(images.ImagePath(0));
    QVERIFY2(verify.find("No errors detected") != std::string::npos, verify.c_str());
    const std::vector<ToolPartition> parts = SfdiskPartitions(images.ImagePath(0));
    QCOMPARE(parts.size(), std::size_t{3});
    QCOMPARE(parts[2], (ToolPartition{5, 927, 1000, 0x06, false}));
  }

  // An extended entry retyped to 06h in its dialog (not saved) still holds its chain on the disk:
  // the format wizard's "Fertig stellen" fails with 223 and writes nothing, and sfdisk still finds
  // the logical drive.
  void formatOfAnUnsavedRetypeOfTheExtendedEntry() {
    TempDisks images({DiskSpec{60, 255, 63}});
    LayOut(images, false);
    const std::string image = images.ImagePath(0).string();
    RunCommand("cp --sparse=always " + ShellQuote(image) + " " + ShellQuote(image + ".before"));
    const std::vector<ToolPartition> before = SfdiskPartitions(images.ImagePath(0));
    QCOMPARE(before.size(), std::size_t{4});
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    TFPartitionTable* window = TableWindows[0];
    const ModalStep retyped = WhenPartitionDialog([](TFPartition* dialog) {
      dialog->IdField()->selectAll();
      QTest::keyClicks(dialog->IdField(), "06");
      dialog->findChild<QPushButton*>("FBOk")->click();
      if (dialog->isVisible()) dialog->findChild<QPushButton*>("FBCancel")->click();
    });
    Select(window, 1);
    program.Item("MEEdit")->trigger();
    QVERIFY(retyped.Ran());
    QVERIFY2(messages.Boxes.empty(), qPrintable(messages.Texts().join('\n')));
    QCOMPARE(window->PartitionTable()->Entries[1].ID, std::uint8_t{0x06});

    QString status;
    const ModalStep formatted = WhenModal([&status](QWidget* modal) {
      modal->findChild<QPushButton*>("FBForward")->click();
      modal->findChild<QPushButton*>("FBForward")->click();
      if (auto* wizard = qobject_cast<TFFormat*>(modal)) status = wizard->StatusName();
      modal->findChild<QPushButton*>("FBCancel")->click();
    });
    Select(window, 1);
    program.Item("MEFormat")->trigger();
    QVERIFY(formatted.Ran());
    QCOMPARE(status, QString("StatusFail"));
    QCOMPARE(messages.Boxes.size(), std::size_t{1});
    QVERIFY2(messages.Boxes[0].Text.find(":223)") != std::string::npos, messages.Boxes[0].Text.c_str());
    int code = -1;
    const std::string diff = RunCommand("cmp " + ShellQuote(image) + " " + ShellQuote(image + ".before"), &code);
    QVERIFY2(code == 0, ("the image changed: " + diff).c_str());
    QCOMPARE(SfdiskPartitions(images.ImagePath(0)), before);
    window->PartitionTable()->Modified = false;  // no question at the end
  }

  // On a disk filled by one partition the dialog's proposal starts on the MBR: OK refuses it.
  void newEntryOnAFullDiskIsRefused() {
    TempDisks images({DiskSpec{60, 255, 63}});
    PartitionImageBuilder().Primary(0, 0x06, 63, 60 * kCyl - 1).WriteTo(images.ImagePath(0));
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    TFPartitionTable* window = TableWindows[0];
    bool proposedOnMbr = false;
    WhenPartitionDialog([&proposedOnMbr](TFPartition* dialog) {
      proposedOnMbr = dialog->Field("FFirstCylinder")->value() == 0 && dialog->Field("FFirstHead")->value() == 0 &&
                      dialog->Field("FLastCylinder")->value() == 0;
      dialog->findChild<QPushButton*>("FBOk")->click();
      if (dialog->isVisible()) dialog->findChild<QPushButton*>("FBCancel")->click();
    });
    Select(window, -1);
    program.Item("MEInsert")->trigger();
    QVERIFY(proposedOnMbr);
    QCOMPARE(messages.Texts(), QStringList{"Die erste Partition darf erst auf Zylinder 0, Kopf 1, Sector 1 anfangen!"});
    QCOMPARE(window->PartitionTable()->UsedCount(), 1);
    QVERIFY(!window->PartitionTable()->Modified);
  }

  void logicalDriveWindowWithoutExtendedEntry() {
    BlankDiskProgram session;
    RecordingMessages& messages = session.messages;
    RealProgram& program = *session.program;
    QVERIFY(program.started);
    program.Item("MEExtended")->setEnabled(true);
    const LogicalDriveWindowWatch watch(program.Main(), false);
    program.Item("MEExtended")->trigger();
    QVERIFY2(watch.Seen.isEmpty(), qPrintable(watch.Seen));
    QCOMPARE(messages.Texts(), QStringList{ErrorBoxText(67, rc::NoExtendedPartition)});
    QVERIFY(TableWindows[0]->isEnabled());
  }


  // A target one sector smaller than the source's smallest size is refused before the question;
  // at exactly that size the question comes (answered No: nothing copied).
  void copyTargetTooSmall() {
    BlankDiskProgram session;
    RecordingMessages& messages = session.messages;
    RealProgram& program = *session.program;
    QVERIFY(program.started);
    TFPartitionTable* window = TableWindows[0];
    TPartitionTable* table = window->PartitionTable();
    TTableEntry source;
    source.First = 63;
    source.Last = 20 * kCyl - 1;
    source.ID = 0x06;
    QCOMPARE(table->AddEntry(0, source), rc::Ok);
    QCOMPARE(table->WriteTable(), rc::Ok);
    QCOMPARE(table->Format(0, TFileSystem::FAT16), rc::Ok);
    std::uint32_t minSize = 0, maxSize = 0;
    QCOMPARE(table->GetSizeLimits(0, minSize, maxSize), rc::Ok);
    QVERIFY(minSize > 0);
    for (std::uint32_t size : {minSize - 1, minSize}) {
      TTableEntry target;
      target.First = 30 * kCyl;
      target.Last = target.First + size - 1;
      target.ID = 0x06;
      if (table->IsUsed(1)) QCOMPARE(table->DeleteEntry(1), rc::Ok);
      QCOMPARE(table->AddEntry(1, target), rc::Ok);
      window->UpdateRows(0, 3);
      Select(window, 0);
      messages.Boxes.clear();
      messages.Answers = {idbtn::No};
      const ModalStep aimed = AimCopyAt(0, 1);
      program.Item("MFCopyPart")->trigger();
      QVERIFY(aimed.Ran());
      QCOMPARE(messages.Boxes.size(), std::size_t{1});
      QCOMPARE(messages.Boxes[0].Text, size < minSize ? std::string("Die Partition kann nicht kopiert werden, da die "
                                                                    "Ziel-Partition zu klein ist!")
                                                      : std::string("Wenn Sie die Partition kopieren wird die "
                                                                    "Ziel-Partition unwiderruflich zerstört! Kopieren?"));
    }
    QVERIFY(!FCopy->isVisible());
    table->Modified = false;
  }


  // Sizes typed into a new partition's dialog reach the disk as the dialog showed them: 999 MB
  // where 196 fit becomes 196 at once; 50 MB stays 50 when Tab passes the percent field and Enter
  // closes the dialog. sfdisk reads the table written when the window closes.
  void typedSizeReachesTheDisk_data() {
    QTest::addColumn<int>("cylinders");
    QTest::addColumn<int>("firstFree");  // the cylinder after the one partition
    QTest::addColumn<QStringList>("keys");  // into "Größe"; "OK" clicks the button
    QTest::addColumn<int>("lastCylinder");
    QTest::newRow("999 MB, Tab, OK") << 500 << 100 << QStringList{"999", "Tab", "OK"} << 498;
    QTest::newRow("50 MB, Tab, Enter") << 1000 << 804 << QStringList{"50", "Tab", "Enter"} << 905;
  }
  void typedSizeReachesTheDisk() {
    QFETCH(int, cylinders);
    QFETCH(int, firstFree);
    QFETCH(QStringList, keys);
    QFETCH(int, lastCylinder);
    constexpr std::uint32_t cyl = 16 * 63;
    TempDisks images({DiskSpec{static_cast<std::uint32_t>(cylinders), 16, 63}});
    PartitionImageBuilder(ImageGeometry{16, 63}).Primary(0, 0x06, 63, firstFree * cyl - 1).WriteTo(images.ImagePath(0));
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    TFPartitionTable* window = TableWindows[0];
    ActivateWindow(*program.Main());
    window->ListView()->setFocus();
    WhenPartitionDialog([keys](TFPartition* dialog) {
      ActivateWindow(*dialog);
      TypeInto(dialog->Field("FSize"), "");
      const bool mouse = keys.last() == "OK";
      PressKeys(mouse ? keys.mid(0, keys.size() - 1) : keys);
      if (mouse) QTest::mouseClick(dialog->findChild<QPushButton*>("FBOk"), Qt::LeftButton);
      if (dialog->isVisible()) dialog->findChild<QPushButton*>("FBCancel")->click();
    });
    PressKeys({"Insert"});
    QVERIFY2(messages.Boxes.empty(), qPrintable(messages.Texts().join('\n')));
    messages.Answers = {idbtn::Yes, idbtn::No};  // save; no partition is active: leave it so
    QVERIFY(window->close());
    const std::vector<ToolPartition> parts = SfdiskPartitions(images.ImagePath(0));
    QCOMPARE(parts.size(), std::size_t{2});
    QCOMPARE(parts[1].Start, std::uint64_t{firstFree * cyl});
    QCOMPARE(parts[1].Size, std::uint64_t{(lastCylinder + 1 - firstFree) * cyl});
  }

  // Whenever one of the window's dialogs closes, the list has the focus again: Space then
  // activates the row at once.
  void listHasTheFocusAfterADialog_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("dialog");  // the class of the dialog the item opens
    QTest::newRow("properties, OK") << "MEEdit" << "TFPartition";
    QTest::newRow("format wizard, Abbruch") << "MEFormat" << "TFFormat";
    QTest::newRow("copy target, Abbruch") << "MFCopyPart" << "TFPartitionDialog";
  }
  void listHasTheFocusAfterADialog() {
    QFETCH(QString, item);
    QFETCH(QString, dialog);
    TempDisks images({DiskSpec{60, 255, 63}});
    LayOut(images, false);
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    TFPartitionTable* window = TableWindows[0];
    ActivateWindow(*program.Main());
    Select(window, 3);
    window->ListView()->setFocus();
    // Accepted by its class: the properties show the resize analysis first.
    const ModalStep closed = WhenModal(
        [](QWidget* modal) {
          modal->findChild<QPushButton*>(qobject_cast<TFPartition*>(modal) ? "FBOk" : "FBCancel")->click();
        },
        [dialog](QWidget* modal) { return modal->inherits(qPrintable(dialog)); });
    program.Item(qPrintable(item))->trigger();
    QVERIFY2(closed.Ran(), qPrintable(item + " showed no modal " + dialog));
    QVERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->ListView()));
    PressKeys({"Space"});
    QVERIFY(window->PartitionTable()->Entries[3].Boot != 0);
    window->PartitionTable()->Modified = false;
  }

  // Abbruch and Esc stop a copy while it runs: the main window is disabled meanwhile and refuses to
  // close; the progress window is enabled and application-modal. The target keeps its entry (type, New, end) and loses its file system; the
  // source is untouched; no box after the question.
  void copyCancelled_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Abbruch") << "Abbruch";
    QTest::newRow("Esc") << "Esc";
  }
  void copyCancelled() {
    QFETCH(QString, how);
    BlankDiskProgram session;
    const TempDisks& images = session.images;
    QVERIFY(session.program->started);
    TFPartitionTable* window = TableWindows[0];
    TPartitionTable* table = window->PartitionTable();
    TTableEntry source, target;
    source.First = 63;
    source.Last = 3 * kCyl - 1;
    source.ID = 0x06;
    target.First = 5 * kCyl;
    target.Last = 8 * kCyl - 1;
    target.ID = 0x83;
    QCOMPARE(table->AddEntry(0, source), rc::Ok);
    QCOMPARE(table->AddEntry(1, target), rc::Ok);
    QCOMPARE(table->WriteTable(), rc::Ok);
    QCOMPARE(table->Format(0, TFileSystem::FAT16), rc::Ok);
    const TTableEntry before = table->Entries[1];
    QCOMPARE(before.New, std::uint8_t{1});
    const std::vector<std::uint8_t> sourceBefore = images.ReadRaw(0, 63, 2000);
    window->UpdateRows(0, 3);
    Select(window, 0);
    AimCopyAt(0, 1);
    bool mainEnabled = true, progressEnabled = false, progressModal = false, closeAllowed = true;
    const AtFirstCopyBlock pressed(table, [&] {
      mainEnabled = session.program->Main()->isEnabled();
      progressEnabled = FCopy->isEnabled() && FCopy->CancelButton()->isEnabled();
      progressModal = QApplication::activeModalWidget() == FCopy;
      closeAllowed = session.program->Main()->FormCloseQuery();
      if (how == "Esc") {
        QTest::keyClick(FCopy, Qt::Key_Escape);
      } else {
        QTest::mouseClick(FCopy->CancelButton(), Qt::LeftButton);
      }
    });
    session.messages.Answers = {idbtn::Yes};
    session.program->Item("MFCopyPart")->trigger();
    QVERIFY2(pressed.Ran(), "the copy showed no progress window with a running copy");
    QVERIFY(!mainEnabled);
    QVERIFY(progressEnabled);
    QVERIFY(progressModal);
    QVERIFY(!closeAllowed);
    QCOMPARE(FCopy->Status, std::uint8_t{rc::Cancelled});
    QCOMPARE(FCopy->result(), int(QDialog::Rejected));
    QVERIFY(!FCopy->isVisible());
    QVERIFY(session.program->Main()->isEnabled());
    QCOMPARE(session.messages.Texts(), QStringList{"Wenn Sie die Partition kopieren wird die Ziel-Partition unwiderruflich zerstört! Kopieren?"});
    const TTableEntry& after = table->Entries[1];
    QCOMPARE(after.ID, before.ID);
    QCOMPARE(after.New, before.New);
    QCOMPARE(after.Last, before.Last);
    QVERIFY(images.ReadRaw(0, 63, 2000) == sourceBefore);
    int exitCode = 0;
    RunCommand("blkid -p -O " + std::to_string(std::uint64_t{target.First} * 512) + " " +
                   ShellQuote(images.ImagePath(0).string()),
               &exitCode);
    QCOMPARE(exitCode, 2);  // nothing found
    table->Modified = false;
  }

  // A copy onto a disk whose window is closed: the target's new entry is written by the copy,
  // flushed, right before its boot record, which is its last write (killed between the two, the
  // disk shows the new entry over no volume, never the copy under the old 0Bh); the file put into
  // the source is read back from the target.
  void copyOntoADiskWithoutWindow() {
    TempDisks images({DiskSpec{60, 255, 63}, DiskSpec{60, 255, 63}});
    PartitionImageBuilder().Primary(0, 0x06, 63, 20 * kCyl - 1).WriteTo(images.ImagePath(0));
    PartitionImageBuilder().Primary(1, 0x0B, 10 * kCyl, 40 * kCyl - 1).WriteTo(images.ImagePath(1));
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    TPartitionTable* source = TableWindows[0]->PartitionTable();
    QCOMPARE(source->Format(0, TFileSystem::FAT16), rc::Ok);
    const std::string file = (images.Folder() / "hello.txt").string();
    RunCommand("echo Hallo > " + ShellQuote(file));
    int exitCode = 0;
    RunCommand("MTOOLS_SKIP_CHECK=1 mcopy -i " + ShellQuote(images.ImagePath(0).string()) + "@@" +
                   std::to_string(63ull * 512) + " " + ShellQuote(file) + " ::HELLO.TXT",
               &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY(TableWindows[1]->close());
    QVERIFY(!TableWindowOpen[1]);
    FaultyImageDisks faulty({1});
    program.Main()->MdiArea()->setActiveSubWindow(TableWindows[0]);
    Select(TableWindows[0], 0);
    const ModalStep aimed = AimCopyAt(1, 1);
    messages.Answers = {idbtn::Yes};
    program.Item("MFCopyPart")->trigger();
    QVERIFY(aimed.Ran());
    QCOMPARE(messages.Texts(), QStringList{"Wenn Sie die Partition kopieren wird die Ziel-Partition unwiderruflich zerstört! Kopieren?"});
    QVERIFY(program.Main()->isEnabled());
    const std::vector<ToolPartition> parts = SfdiskPartitions(images.ImagePath(1));
    QCOMPARE(parts.size(), std::size_t{1});
    QCOMPARE(parts[0].Number, 2);
    QCOMPARE(parts[0].Type, std::uint8_t{0x06});
    QCOMPARE(parts[0].Start, std::uint64_t{10} * kCyl);
    const auto& events = faulty.Double(1).Events();
    const std::vector<RecordedWrite> writes = RecordedWrites(events, 0);
    QVERIFY(writes.size() > 2);
    const RecordedWrite table = writes[writes.size() - 2], record = writes.back();
    QVERIFY2(table.First == 0 && table.Count == 1 && record.First == std::int64_t{10} * kCyl && record.Count == 1,
             qPrintable(QString("expected the table, then the boot record as the last writes; they wrote %1 at %2, then "
                                "%3 at %4")
                            .arg(table.Count).arg(table.First).arg(record.Count).arg(record.First)));
    QVERIFY2(FlushedBefore(events, table.Event), "everything else of the copy before the table");
    QVERIFY2(FlushedBefore(events, record.Event), "the table before the boot record");
    QVERIFY2(FlushedBefore(events, events.size()), "the boot record on the disk before the copy ends");
    QCOMPARE(std::count_if(writes.begin(), writes.end(), [](const RecordedWrite& w) { return w.First == 0; }), 1L);
    const std::string typed = MtypeFile(images.ImagePath(1), std::uint64_t{10} * kCyl, "HELLO.TXT", &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(QString::fromStdString(typed).trimmed(), QString("Hallo"));
    const std::string fsck = FsckFatProblems(images, 1, std::uint64_t{10} * kCyl, parts[0].Size);
    QVERIFY2(fsck.empty(), fsck.c_str());
  }

  // P3 deleted and the extended entry grown over it in the disk window, neither saved: the disk
  // still holds P3 where a logical drive added at cylinder 20 would put its EBR. Ja in the
  // logical-drive window writes nothing, says that the disk's table must be saved first and keeps
  // the window with the new drive; Nein there and in the disk window leave the image as it was.
  // With the disk's table saved first (its window closed with Ja), the same drive is saved.
  void logicalDriveOverAnUnsavedDeletion() {
    TempDisks images({DiskSpec{30, 255, 63}});
    const std::filesystem::path image = images.ImagePath(0);
    WriteChainBetweenTwoFat16Volumes(image);
    const ImageCopy before(image);
    RecordingMessages messages;
    RealProgram program;
    QVERIFY(program.started);
    const auto dropThirdAndGrowExtended = [&] {
      TFPartitionTable* disk = TableWindows[0];
      Select(disk, 2);
      messages.Answers = {idbtn::Yes};
      program.Item("MEDelete")->trigger();
      QVERIFY(!disk->PartitionTable()->IsUsed(2));
      const ModalStep grown = WhenPartitionDialog([](TFPartition* dialog) {
        TypeInto(dialog->Field("FLastCylinder"), "29");
        dialog->findChild<QPushButton*>("FBOk")->click();
        if (dialog->isVisible()) dialog->findChild<QPushButton*>("FBCancel")->click();
      });
      Select(disk, 1);
      program.Item("MEEdit")->trigger();
      QVERIFY(grown.Ran());
      QCOMPARE(disk->PartitionTable()->Entries[1].Last, 30 * kCyl - 1);
    };
    // In the logical-drive window: a drive on cylinders 20-29, then Ja; Nein where the window stays.
    struct Round {
      bool added = false, closedByYes = false, keptTheDrive = false;
      std::string writtenByYes;  // cmp's report right after the refused Ja
    };
    const auto addLogicalDrive = [&](Round& round) {
      InLogicalDriveWindow(program, 1, [&](TFPartitionTable* window) {
        const QPointer<TFPartitionTable> logical = window;
        const ModalStep filled = FillPartitionDialog(29);
        Select(logical, -1);
        program.Item("MEInsert")->trigger();
        QVERIFY(filled.Ran());
        TPartitionTable* chain = logical->PartitionTable();
        round.added = chain->UsedCount() == 2 && chain->Entries[1].First / kCyl == 20;
        messages.Answers = {idbtn::Yes};
        round.closedByYes = logical->close();
        if (round.closedByYes) return;
        round.writtenByYes = before.Changes();
        round.keptTheDrive = logical && logical->isVisible() && logical->ModalResult == closeresult::Open &&
                             logical->PartitionTable()->UsedCount() == 2;
        messages.Answers = {idbtn::No};
        logical->close();
      });
    };
    const QString chainQuestion = "Die Daten der Erweiterten Partitionstabelle wurden geändert. Speichern?";

    dropThirdAndGrowExtended();
    messages.Boxes.clear();
    Round refused;
    addLogicalDrive(refused);
    QVERIFY2(refused.added, "the logical-drive window did not add the drive on cylinder 20");
    QVERIFY2(!refused.closedByYes, "Ja closed the logical-drive window although the disk's table was not saved");
    QVERIFY2(refused.writtenByYes.empty(), ("the refused save wrote: " + refused.writtenByYes).c_str());
    QVERIFY2(refused.keptTheDrive, "the refused save did not keep the logical-drive window with its drive");
    QCOMPARE(messages.Texts(), (QStringList{chainQuestion, ErrorBoxText(2, rc::DiskTableUnsaved), chainQuestion}));
    QCOMPARE(messages.Boxes[1].Kind, int{mbkind::Error});
    messages.Answers = {idbtn::No};
    QVERIFY(TableWindows[0]->close());
    const std::string changed = before.Changes();
    QVERIFY2(changed.empty(), ("Nein for both tables left the image changed: " + changed).c_str());
    const std::string verify = SfdiskVerify(image);
    QVERIFY2(verify.find("No errors detected") != std::string::npos, verify.c_str());
    int exitCode = -1;
    const std::string hallo = MtypeFile(image, kChainBetweenVolumesThird, "HALLO.TXT", &exitCode);
    QVERIFY2(exitCode == 0, hallo.c_str());
    QCOMPARE(QString::fromStdString(hallo).trimmed(), QString("Hallo, Welt"));

    // The sound order: the disk's table saved first, then the logical drive.
    program.Item("MWPartition1")->trigger();
    dropThirdAndGrowExtended();
    messages.Boxes.clear();
    messages.Answers = {idbtn::Yes, idbtn::No};  // save; no partition is active: leave it so
    QVERIFY(TableWindows[0]->close());
    program.Item("MWPartition1")->trigger();
    Round saved;
    addLogicalDrive(saved);
    QVERIFY(saved.added);
    QVERIFY2(saved.closedByYes, qPrintable("the logical drive was not saved after the disk's table: " +
                                           messages.Texts().join(" | ")));
    const std::vector<ToolPartition> parts = SfdiskPartitions(image);
    QCOMPARE(parts.size(), std::size_t{4});
    QCOMPARE(parts[1].Start + parts[1].Size, std::uint64_t{30} * kCyl);
    QCOMPARE(parts[3].Number, 6);
    QCOMPARE(parts[3].Start / kCyl, std::uint64_t{20});
    QCOMPARE(parts[3].Start + parts[3].Size, std::uint64_t{30} * kCyl);
    QVERIFY2(SfdiskVerify(image).find("No errors detected") != std::string::npos, SfdiskVerify(image).c_str());
    TableWindows[0]->PartitionTable()->Modified = false;
  }

 private:
  std::unique_ptr<ConfigFolder> config_;
};

QTEST_MAIN(TableCommandsTest)
#include "table_commands_test.moc"
