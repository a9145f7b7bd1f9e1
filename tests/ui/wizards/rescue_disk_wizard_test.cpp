// The rescue-floppy wizard on image files: a FAT12 floppy checked with fsck.fat and mtools, the
// first tracks compared with the disks, the table files read by Python's configparser.
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <memory>

#include "engine/common/messages.h"
#include "engine/common/text_convert.h"
#include "engine/common/system_services.h"
#include "engine/tables/bootstrap.h"
#include "support/first_track_builder.h"
#include "tests/engine/bootcode/boot_test_support.h"
#include "support/partition_image_builder.h"
#include "support/required_tool.h"
#include "support/temp_disks.h"
#include "support/zip_builder.h"
#include "ui/qt_hooks.h"
#include "ui/wizards/rescue_disk_wizard.h"

namespace fs = std::filesystem;
using namespace dvtest;

namespace {

// Answers boxes from a list (OK when it runs out) and keeps their texts.
class TAnswers : public IMessageHandler {
 public:
  // The box text arrives in code page 1252 and is kept as UTF-8, so tests can compare it with
  // their own literals. Since an empty list answers OK, an unexpected box does not block the run;
  // it shows up when texts is compared.
  int Show(const TMessageBox& box) override {
    texts << QString::fromStdString(Cp1252ToUtf8(box.Text));
    if (answers.empty()) return idbtn::OK;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowPlain(const std::string& text) override { texts << QString::fromStdString(text); }
  std::deque<int> answers;
  QStringList texts;
};

constexpr std::uint32_t kDiskCylinders = 16;  // 255/63: 257,040 sectors

// Disks, a floppy in A:, the program's folder with its files, and the wizard over a real
// boot-manager object.
struct Fixture {
  // The order matters: the images are complete before the boot-manager object is made over them,
  // and the program folder is filled before the wizard can look for its files. The message handler
  // is set after the boot-manager object exists, so boxes holds what came later.
  explicit Fixture(int diskCount, bool bootManagerOnSecond = false, bool floppy = true, bool firstTableBroken = false)
      : disks(std::vector<DiskSpec>(static_cast<std::size_t>(diskCount), DiskSpec{kDiskCylinders}), {},
              floppy ? std::vector<std::uint32_t>{2880} : std::vector<std::uint32_t>{}) {
    for (int d = 0; d < diskCount; ++d) {
      PartitionImageBuilder b;
      // The entries cover sectors 63 to 64,255 and 64,260 to 128,519.
      b.Primary(0, 0x06, 63, 16064 * 4 - 1, true).Primary(1, 0x0B, 16065 * 4, 16065 * 8 - 1);
      // Ends at sector 262,040, while the last sector of the disk is 257,039.
      if (firstTableBroken && d == 0) b.Primary(2, 0x06, 16065 * 8, 16065 * kDiskCylinders + 5000);  // beyond the disk
      b.WriteTo(disks.ImagePath(d));
    }
    if (bootManagerOnSecond) {
      // The list entry describes the first partition of the image: it starts at 63 and has 64,193
      // sectors, which is 64,255 - 63 + 1.
      FirstTrackBuilder::Installed(disks.Info(1)).ListEntry(0, 0, 63, 16064 * 4 - 63, 0x06, "DOS").WriteTo(disks, 1);
    }
    disks.Restart();
    program = disks.Folder() / "bin";
    fs::create_directory(program);
    InitGlobals((program / "dvwin").string());
    WriteFile(program / "DVDOS.EXE", ToBytes("MZ dos edition"));
    WriteFile(program / "DVDOS.HLP", ToBytes("help"));
    WriteFile(program / "DV.INI", ToBytes("[DV]\r\n"));
    auto kernel = StoredEntry("KERNEL.SYS", std::string(40000, 'K'));
    // The DOS attributes read-only, hidden and system; aCompleteFloppy expects them on the
    // floppy's file.
    kernel.ExternalAttributes = 0x07;
    ZipEntryLayout command;
    command.Name = "COMMAND.COM";
    // Method 10 is imploded data. The eight bytes unpack to the 13 characters below, over which
    // the CRC is taken, so this entry tests the unpacking while the kernel entry is simply stored.
    command.Method = 10;
    command.Data = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F};
    command.Crc = ZipCrc(ToBytes("AIAIAIAIAIAIA"));
    WriteFile(program / "FreeDOS.bin", BuildZip({kernel, command}));

    TResult err = rc::Ok;
    bootstrap = std::make_unique<TBootstrap>(err);
    // An error is logged and the fixture goes on; anUnreadableTableStopsTheTableStage works with a
    // disk that has such a broken table.
    if (err != rc::Ok) qWarning("boot-manager object: %d", err);
    SetMessageHandler(&boxes);
    wizard = std::make_unique<TFRescueDisk>();
    // The wizard gets the address of the fixture's pointer, not of the object. The fixture must
    // therefore stay where it is and outlive the wizard.
    wizard->BootstrapRef = &bootstrap;
  }
  ~Fixture() {
    // The wizard goes first because it refers to bootstrap. The handler is taken away because
    // boxes dies with the fixture, and the hook because a test may have set one that captures its
    // own locals; the usual hooks are then installed again for the next test.
    wizard.reset();
    bootstrap.reset();
    SetMessageHandler(nullptr);
    SetProcessMessagesHook(nullptr);
    InstallQtHooks();
  }
  template <class T>
  T* Child(const char* name) {
    return wizard->findChild<T*>(name);
  }
  // Shows the wizard and presses the forward button. The click runs the build before it returns,
  // so tests can check the result right afterwards. A disabled button fails the test here, since
  // click would do nothing on it.
  void Build() {
    wizard->show();
    QVERIFY(Child<QPushButton>("FBForward")->isEnabled());
    Child<QPushButton>("FBForward")->click();
  }
  std::string Floppy() const { return disks.FloppyPath(0).string(); }
  // Runs one mtools command on the floppy image and returns its output. The exit code is dropped,
  // so tests judge by the text or by the file that was copied out.
  std::string Mtools(const std::string& tool, const std::string& args) const {
    return RunCommand("MTOOLS_SKIP_CHECK=1 " + tool + " -i " + ShellQuote(Floppy()) + " " + args);
  }
  QStringList FloppyFiles() const {
    // Names compared as DOS sees them (the long names keep the case the files were given).
    return QString::fromStdString(Mtools("mdir", "-b -a ::")).toUpper().split('\n', Qt::SkipEmptyParts);
  }
  bool Done(const char* picture) {
    auto* label = Child<QLabel>(picture);
    // A stage counts as done when its picture is shown and the pixel at 7,12 is green enough. A
    // picture that is shown but not done marks a stage that was started and did not succeed.
    // Asking isHidden makes the answer independent of whether the wizard itself is on screen.
    return !label->isHidden() && label->pixmap().toImage().pixelColor(7, 12).green() > 100;
  }
  bool Shown(const char* picture) { return !Child<QLabel>(picture)->isHidden(); }

  TempDisks disks;
  fs::path program;
  std::unique_ptr<TBootstrap> bootstrap;
  TAnswers boxes;
  std::unique_ptr<TFRescueDisk> wizard;
};

QString Capture(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

class RescueDiskWizardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InstallQtHooks(); }

  void aCompleteFloppy() {
    Fixture f(1);
    f.Build();
    QCOMPARE(f.boxes.texts, QStringList{});
    for (const char* p : {"FIFormat", "FIDOS", "FISetupProgram", "FIMBR", "FIPartTable"}) QVERIFY2(f.Done(p), p);
    // This picture and its label belong to the boot manager's list, and this disk has no boot
    // manager.
    QVERIFY(!f.Shown("FIImageTable"));
    QVERIFY(f.Child<QLabel>("FLImageTable")->isHidden());
    // The caption tells a finished build from a broken one: it changes from "Abbruch" to
    // "Schließen" at the end, and the tests with failures expect it unchanged.
    QCOMPARE(f.Child<QPushButton>("FBCancel")->text(), QString("Schließen"));
    QVERIFY(f.Child<QPushButton>("FBBack")->isEnabled());
    QVERIFY(!f.Child<QPushButton>("FBForward")->isEnabled());
    QVERIFY(f.wizard->isVisible());  // stays open until closed

    // Exact order: system files first, then the program's files, then the track and the table.
    QCOMPARE(f.FloppyFiles(), (QStringList{"::/KERNEL.SYS", "::/COMMAND.COM", "::/AUTOEXEC.BAT", "::/CONFIG.SYS",
                                           "::/DVDOS.EXE", "::/DV.INI", "::/DVDOS.HLP", "::/HDD1.MBR", "::/HDD1.BMT"}));
    // Starts at -1, so a run that sets no exit code cannot pass for success.
    int exitCode = -1;
    // With -n fsck.fat changes nothing on the image; exit code 0 means it found no errors.
    const std::string fsck = RunCommand("fsck.fat -n " + ShellQuote(f.Floppy()), &exitCode);
    QVERIFY2(exitCode == 0, fsck.c_str());
    QCOMPARE(Capture(RunCommand("fatlabel " + ShellQuote(f.Floppy()))), QString("DORVIX\n"));
    QCOMPARE(Capture(f.Mtools("mtype", "::AUTOEXEC.BAT")), QString("DVDOS.EXE\r\n"));
    QCOMPARE(Capture(f.Mtools("mtype", "::CONFIG.SYS")), QString("DOS=HIGH\r\n"));
    // The imploded entry arrives unpacked.
    QCOMPARE(Capture(f.Mtools("mtype", "::COMMAND.COM")), QString("AIAIAIAIAIAIA"));
    QCOMPARE(Capture(f.Mtools("mattrib", "::KERNEL.SYS")), QString("     SHR     ::/KERNEL.SYS\n"));
    // The file carries this fixed time stamp, not the time of the build.
    QVERIFY(f.Mtools("mdir", "-a ::KERNEL.SYS").find("2003-02-17  15:19") != std::string::npos);

    // The track file is the disk's first 19 sectors.
    const auto track = f.disks.Folder() / "track.bin";
    f.Mtools("mcopy", "-n ::HDD1.MBR " + ShellQuote(track.string()));
    RunCommand("dd if=" + ShellQuote(f.disks.ImagePath(0).string()) + " of=" +
               ShellQuote((f.disks.Folder() / "disk.bin").string()) + " bs=512 count=19 status=none");
    // Both the content and the length must agree: 19 sectors are 9,728 bytes, and cmp also reports
    // a difference when one file ends early.
    RunCommand("cmp " + ShellQuote(track.string()) + " " + ShellQuote((f.disks.Folder() / "disk.bin").string()), &exitCode);
    QCOMPARE(exitCode, 0);
    const auto bmt = f.disks.Folder() / "HDD1.bmt";
    f.Mtools("mcopy", "-n ::HDD1.BMT " + ShellQuote(bmt.string()));
    // The strict parser refuses a section or key that occurs twice, and the names keep their case.
    // A missing file is passed over by read, but the lookup of "Partition 1" then fails and gives
    // a nonzero exit code. The two IDs are the types the fixture wrote into the image.
    const std::string py = RunCommand(
        "python3 -c \"import configparser,sys; c=configparser.RawConfigParser(strict=True); c.optionxform=str; "
        "c.read(sys.argv[1], encoding='cp850'); print(c['Partition 1']['ID'], c['Partition 2']['ID'])\" " +
            ShellQuote(bmt.string()),
        &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(Capture(py), QString("06 0B\n"));
  }

  void withoutFreeDOSOrItsFiles_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("missing");  // a file of the program folder removed
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QStringList>("files");
    // What a build without FreeDOS leaves on the floppy, in order.
    const QStringList tail{"::/DVDOS.EXE", "::/DV.INI", "::/DVDOS.HLP", "::/HDD1.MBR", "::/HDD1.BMT"};
    QTest::newRow("not ticked") << false << "" << idbtn::OK << true << tail;
    // OK means going on without the missing file, Cancel means ending the build. With the archive
    // missing, OK gives the same floppy as an unticked box, while Cancel leaves it empty.
    QTest::newRow("archive missing, OK") << true << "FreeDOS.bin" << idbtn::OK << true << tail;
    QTest::newRow("archive missing, Cancel") << true << "FreeDOS.bin" << idbtn::Cancel << false << QStringList{};
    // When DVDOS.EXE is missing, the INI and help files are left out too, although they exist; the
    // track and table still follow.
    QTest::newRow("program missing, OK") << false << "DVDOS.EXE" << idbtn::OK << true
                                         << QStringList{"::/HDD1.MBR", "::/HDD1.BMT"};
    // Files copied before the cancelled one stay on the floppy, and the stages after it do not
    // run.
    QTest::newRow("help missing, Cancel") << false << "DVDOS.HLP" << idbtn::Cancel << false
                                          << QStringList{"::/DVDOS.EXE", "::/DV.INI"};
  }
  void withoutFreeDOSOrItsFiles() {
    QFETCH(bool, ticked);
    QFETCH(QString, missing);
    QFETCH(int, answer);
    QFETCH(bool, finished);
    QFETCH(QStringList, files);
    Fixture f(1);
    // Removed once the fixture has written its files and before the build looks for them.
    if (!missing.isEmpty()) fs::remove(f.program / missing.toStdString());
    f.boxes.answers = {answer};
    f.wizard->show();
    f.Child<QCheckBox>("FFreeDOS")->setChecked(ticked);
    f.Child<QPushButton>("FBForward")->click();
    if (!missing.isEmpty()) {
      // Exactly one box, even where a missing program file keeps three files off the floppy.
      QCOMPARE(f.boxes.texts.size(), 1);
      QCOMPARE(f.boxes.texts[0], QString("Die Datei %1 kann nicht geöffnet werden!").arg(QString::fromStdString((f.program / missing.toStdString()).string())));
    }
    // The picture follows the check box. When the archive was missing it is shown without the mark
    // of success, even if the user chose to go on.
    QCOMPARE(f.Shown("FIDOS"), ticked);
    if (ticked) QVERIFY(!f.Done("FIDOS"));
    QCOMPARE(f.Child<QPushButton>("FBCancel")->text(), finished ? QString("Schließen") : QString("Abbruch"));
    QCOMPARE(f.FloppyFiles(), files);
  }

  // Cancel pressed while the build runs is seen at the next check: no message, the build ends.
  void cancelDuringTheBuild_data() {
    QTest::addColumn<int>("atCall");  // the message-loop turn at which Cancel is pressed
    QTest::addColumn<QStringList>("files");
    QTest::newRow("while formatting") << 1 << QStringList{};
    // By the ninth turn the system files must be complete; further files may or may not follow.
    QTest::newRow("late") << 9 << QStringList{"::/KERNEL.SYS", "::/COMMAND.COM", "::/AUTOEXEC.BAT", "::/CONFIG.SYS"};
  }
  void cancelDuringTheBuild() {
    QFETCH(int, atCall);
    QFETCH(QStringList, files);
    Fixture f(1);
    int calls = 0;
    TFRescueDisk* wizard = f.wizard.get();
    // Replaces the message-loop hook for this test and counts the turns. The click thus happens
    // inside the running build, and because the count is compared for equality the button is
    // pressed once. Events are still processed, as the build would expect.
    SetProcessMessagesHook([&calls, atCall, wizard] {
      if (++calls == atCall) wizard->findChild<QPushButton*>("FBCancel")->click();
      QCoreApplication::processEvents();
    });
    f.Build();
    QCOMPARE(f.boxes.texts, QStringList{});
    QCOMPARE(f.Child<QPushButton>("FBCancel")->text(), QString("Abbruch"));
    QVERIFY(f.wizard->isVisible());
    // Compares just the beginning of the list, because the exact point where the build stops is
    // left open. For the row with no files this holds for any floppy, so the next check carries
    // the proof.
    QCOMPARE(f.FloppyFiles().mid(0, files.size()), files);
    // The table file is the last one written for a single disk, so its absence shows that the
    // build ended early.
    QVERIFY(!f.FloppyFiles().contains("::/HDD1.BMT"));
  }

  // Two disks, the boot manager on the second: both tracks, its list as the table file, profiles.
  void twoDisksWithTheBootManager() {
    Fixture f(2, true);
    // Without a recognised boot manager the checks below would have no meaning.
    QVERIFY(f.bootstrap->Installed);
    f.wizard->show();
    // The extra stage is announced as soon as the wizard is shown, before the build starts.
    QVERIFY(!f.Child<QLabel>("FLImageTable")->isHidden());
    f.Child<QCheckBox>("FFreeDOS")->setChecked(false);
    f.Child<QPushButton>("FBForward")->click();
    QCOMPARE(f.boxes.texts, QStringList{});
    QVERIFY(f.Done("FIImageTable"));
    // The tracks of both disks come before the first table file, and the profile comes last.
    QCOMPARE(f.FloppyFiles(), (QStringList{"::/DVDOS.EXE", "::/DV.INI", "::/DVDOS.HLP", "::/HDD1.MBR", "::/HDD2.MBR",
                                           "::/HDD1.BMT", "::/HDD2.BMT", "::/NORMAL.BMI"}));
    // The name "DOS" exists only in the boot manager's list, so finding it shows that the second
    // disk's table file was made from that list. The first disk has plain partition entries, which
    // carry no names.
    QVERIFY(f.Mtools("mtype", "::HDD2.BMT").find("Name=DOS") != std::string::npos);
    QVERIFY(f.Mtools("mtype", "::HDD1.BMT").find("Name=") == std::string::npos);
  }

  // The finished floppy boots: our loader starts the stand-in KERNEL.SYS (100 KiB), which came
  // from an entry of the archive imploded by a tool nobody here wrote.
  void theFloppyBootsTheKernelInQemu() {
    const std::string implode = dvtest::ImplodeTool();
    if (!fs::exists(implode)) {
      // Under CI a missing tool is a failure, so the test cannot drop out unnoticed; elsewhere it
      // is skipped.
      if (dvtest::UnderCi()) QFAIL(("missing tool node-pkware (" + implode + ")").c_str());
      QSKIP("node-pkware is not installed");
    }
    Fixture f(1);
    const auto packed = f.disks.Folder() / "kernel.imp";
    int exitCode = -1;
    RunCommand(ShellQuote(implode) + " " + ShellQuote(BOOTCODE_KERNEL_BIN) + " --binary --large --output " +
                   ShellQuote(packed.string()),
               &exitCode);
    QCOMPARE(exitCode, 0);
    const Bytes kernelBytes = ReadFile(BOOTCODE_KERNEL_BIN);
    QVERIFY(kernelBytes.size() > 32 * 1024);
    ZipEntryLayout kernel;
    kernel.Name = "KERNEL.SYS";
    kernel.Method = 10;
    kernel.Data = ReadFile(packed);
    // The CRC covers the unpacked kernel, not the packed data.
    kernel.Crc = ZipCrc(kernelBytes);
    kernel.ExternalAttributes = 0x07;
    // Replaces the archive the fixture wrote; the build opens it later, so the wizard sees the new
    // one.
    WriteFile(f.program / "FreeDOS.bin", BuildZip({kernel, StoredEntry("COMMAND.COM", "shell")}));
    f.Build();
    QCOMPARE(f.boxes.texts, QStringList{});
    QVERIFY(f.Done("FIDOS"));
    // Boots from the image just built, so the boot sector, the unpacked kernel and its place on
    // the floppy are tested together.
    const bootcode_test::QemuRun run = bootcode_test::BootInQemu(f.Floppy(), bootcode_test::BootFrom::Floppy);
    QVERIFY2(run.DebugExit == 0x20, run.Screen.c_str());  // started with BL = DL = 0
  }

  // A disk whose table could not be read (158) while the last one reads cleanly: the start goes on,
  // but its table file is refused, so stage 5 fails with that code after every track was saved.
  void anUnreadableTableStopsTheTableStage() {
    // The last argument gives the first disk the entry that runs past its end.
    Fixture f(2, false, true, true);
    f.wizard->show();
    f.Child<QCheckBox>("FFreeDOS")->setChecked(false);
    f.Child<QPushButton>("FBForward")->click();
    // One box in all: context 50 with code 158. No box is expected from the track stage, which
    // does not need a readable table.
    QCOMPARE(f.boxes.texts, QStringList{QString::fromStdString(Cp1252ToUtf8(ErrorText(50, 158, "")))});
    QVERIFY(f.Done("FIMBR"));
    QVERIFY(f.Shown("FIPartTable") && !f.Done("FIPartTable"));
    QCOMPARE(f.Child<QPushButton>("FBCancel")->text(), QString("Abbruch"));
    // Both tracks are there but no table file, not even that of the second disk, because the stage
    // ends at the first failure.
    QCOMPARE(f.FloppyFiles(), (QStringList{"::/DVDOS.EXE", "::/DV.INI", "::/DVDOS.HLP", "::/HDD1.MBR", "::/HDD2.MBR"}));
  }

  // A TMPDIR that names a missing folder or a file: what the floppy layer stages (the archive's
  // entries, the track files) fails as a write error, the stage reports it and the wizard stays
  // open. The layer makes its staging folder once per process, so the build runs in a process of
  // its own, which breaks TMPDIR only after its fixture stands.
  void aTemporaryFolderThatIsNoFolder_data() {
    QTest::addColumn<bool>("freeDos");
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QStringList>("files");
    for (const char* tmp : {"missing", "file"}) {
      // With FreeDOS the archive is the first thing staged, so context 41 fails and the floppy
      // stays empty. Without it the program's files are copied first, and the failure comes at the
      // track files with context 49.
      QTest::addRow("%s, FreeDOS", tmp) << true << 41 << "FIDOS" << QStringList{};
      QTest::addRow("%s, without FreeDOS", tmp) << false << 49 << "FIMBR"
                                                << QStringList{"::/DVDOS.EXE", "::/DV.INI", "::/DVDOS.HLP"};
    }
  }
  void aTemporaryFolderThatIsNoFolder() {
    QFETCH(bool, freeDos);
    QFETCH(int, context);
    QFETCH(QString, picture);
    QFETCH(QStringList, files);
    // The variable tells the two processes apart. The parent does not have it: it starts this same
    // test row in a child with the variable set, checks the outcome and returns. The child goes on
    // below with the real test.
    if (!qEnvironmentVariableIsSet("DV_BROKEN_TMPDIR")) {
      // Must live until the child has finished, since the child's TMPDIR may name the file in it.
      // "missing" is a path in it that is not created.
      TempDir dir;
      const std::string file = (dir / "file").string();
      WriteFile(file, ToBytes("x"));
      const bool missing = QString(QTest::currentDataTag()).startsWith("missing");
      QProcess child;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("DV_BROKEN_TMPDIR", QString::fromStdString(missing ? (dir / "missing").string() : file));
      child.setProcessEnvironment(env);
      child.setProcessChannelMode(QProcess::MergedChannels);
      // A function name, a colon and a data tag make Qt Test run that one row.
      child.start(QCoreApplication::applicationFilePath(),
                  {QString("aTemporaryFolderThatIsNoFolder:") + QTest::currentDataTag()});
      QVERIFY(child.waitForFinished(120000));
      const QByteArray out = child.readAll();
      QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
      // The exit code alone would not show that the row was run, so its PASS line is looked for as
      // well.
      QVERIFY2(out.contains("PASS   : RescueDiskWizardTest::aTemporaryFolderThatIsNoFolder"), out.constData());
      return;
    }
    Fixture f(1);
    // Set after the fixture, which needs a working temporary folder for its disks, and before the
    // build, which is where the staging first happens.
    qputenv("TMPDIR", qgetenv("DV_BROKEN_TMPDIR"));
    f.wizard->show();
    f.Child<QCheckBox>("FFreeDOS")->setChecked(freeDos);
    f.Child<QPushButton>("FBForward")->click();
    // Code 101 is the write error; the context names the stage that met it.
    QCOMPARE(f.boxes.texts, QStringList{QString::fromStdString(Cp1252ToUtf8(ErrorText(context, 101, "")))});
    QVERIFY(f.Shown(picture.toLatin1().constData()) && !f.Done(picture.toLatin1().constData()));
    QCOMPARE(f.Child<QPushButton>("FBCancel")->text(), QString("Abbruch"));
    QVERIFY(f.wizard->isVisible());
    // The user can go back and try again after the failure.
    QVERIFY(f.Child<QPushButton>("FBBack")->isEnabled());
    QCOMPARE(f.FloppyFiles(), files);
    qunsetenv("TMPDIR");
  }

  void driveChoices() {
    {
      Fixture f(1, false, false);  // no floppy at all
      f.wizard->show();
      QVERIFY(!f.Child<QRadioButton>("FFDD1")->isEnabled());
      QVERIFY(!f.Child<QRadioButton>("FFDD2")->isEnabled());
      // With neither drive present there is nothing to build on, so the forward button is off, but
      // the captions are in place.
      QVERIFY(!f.Child<QPushButton>("FBForward")->isEnabled());
      QCOMPARE(f.Child<QPushButton>("FBForward")->text(), QString("&Fertig stellen"));
      QCOMPARE(f.Child<QRadioButton>("FFDD1")->text(), QString("1. Diskette (A:)"));
    }
  }

  void reportRescueStep_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    const QString file = "Die Datei a:\\x kann nicht geöffnet werden!";
    const QString denied = "Auf \"A:\\X\" kann nicht zugegriffen werden. Der Zugriff wurde vom Betriebssystem verweigert.";
    const QString notReady =
        "Vom Laufwerk A: kann nicht gelesen werden! Stellen Sie sicher, daß der Datenträger richtig eingelegt ist.";
    const QString protectedText = "Der Datenträger A: ist schreibgeschützt!";
    // Codes 0 and 80 show no box and count as success.
    QTest::newRow("0") << 0 << idbtn::OK << 0 << "";
    QTest::newRow("80") << 80 << idbtn::OK << 0 << "";
    // For 2, 5 and 150 the answer decides: OK turns the code into 0 and the build can go on,
    // Cancel hands the code back.
    QTest::newRow("2 OK") << 2 << idbtn::OK << 0 << file;
    QTest::newRow("2 Cancel") << 2 << idbtn::Cancel << 2 << file;
    QTest::newRow("5 OK") << 5 << idbtn::OK << 0 << denied;
    QTest::newRow("5 Cancel") << 5 << idbtn::Cancel << 5 << denied;
    // Code 21 is returned even after OK, so it ends the step whatever the user presses.
    QTest::newRow("21") << 21 << idbtn::OK << 21 << notReady;
    QTest::newRow("150 OK") << 150 << idbtn::OK << 0 << protectedText;
    QTest::newRow("150 Cancel") << 150 << idbtn::Cancel << 150 << protectedText;
    // A code without a text of its own gets the general error text for the context, here 45, and
    // is returned unchanged.
    QTest::newRow("other") << 101 << idbtn::OK << 101
                           << QString::fromStdString(Cp1252ToUtf8(ErrorText(45, 101, "")));
  }
  void reportRescueStep() {
    QFETCH(int, code);
    QFETCH(int, answer);
    QFETCH(int, result);
    QFETCH(QString, text);
    TAnswers boxes;
    boxes.answers = {answer};
    SetMessageHandler(&boxes);
    // The function is static, so it is tested without a wizard, disks or a floppy.
    QCOMPARE(int(TFRescueDisk::ReportRescueStep(45, static_cast<TResult>(code), "a:\\x")), result);
    SetMessageHandler(nullptr);
    // An empty expected text stands for no box at all, not for a box with an empty text.
    QCOMPARE(boxes.texts, text.isEmpty() ? QStringList{} : QStringList{text});
  }
};

QTEST_MAIN(RescueDiskWizardTest)
#include "rescue_disk_wizard_test.moc"
