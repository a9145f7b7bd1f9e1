// The dvwin program in command-line mode, as a process on disk images: hidden runs with their
// exit codes, the restart request, bad input that leaves the image alone, the single instance and
// the signals that end it, also while an operation runs.
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "support/first_track_builder.h"
#include "support/partition_image_builder.h"
#include "support/required_tool.h"
#include "support/temp_disks.h"

// strace sends a signal at a chosen write, so that it meets a running operation; run by hand
// without strace the check is skipped, under CI it fails.
#define REQUIRE_STRACE()                                            \
  do {                                                              \
    if (QStandardPaths::findExecutable("strace").isEmpty()) {      \
      if (dvtest::UnderCi()) QFAIL("strace is missing");            \
      QSKIP("strace is missing");                                   \
    }                                                               \
  } while (false)

namespace {

constexpr std::uint32_t kCyl = 255 * 63;
constexpr qint64 kImageBytes = qint64{16} * kCyl * 512;

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The part of an image from sector Start on, Count sectors, as a file of its own (for fsck.fat).
bool ExtractPartition(const QString& image, std::uint64_t start, std::uint64_t count, const QString& part) {
  QFile in(image), out(part);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !in.seek(qint64(start) * 512))
    return false;
  return out.write(in.read(qint64(count) * 512)) == qint64(count) * 512;
}

int ToolExit(const QString& command, std::string* output = nullptr) {
  int code = -1;
  const std::string text = dvtest::RunCommand(command.toStdString(), &code);
  if (output) *output = text;
  return code;
}

}  // namespace

class DvwinCommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    noDisks_ = false;
    disks_.clear();
    floppies_.clear();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    image_ = dir_->filePath("a.img");
    QFile f(image_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(kImageBytes));
    f.close();
    dvtest::PartitionImageBuilder b;
    b.Primary(0, 0x06, 63, kCyl - 1).Primary(1, 0x0B, kCyl, 3 * kCyl - 1);
    b.WriteTo(image_.toStdString());
    QFile::remove(ShutdownLog());
  }

  void hiddenRunsEndWithTheOperationsExitCode() {
    struct Case {
      QStringList args;
      int exit;
    };
    const Case cases[] = {
        {{"/HIDDEN", "/P"}, 2},       {{"/HIDDEN", "/P:2"}, 2}, {{"/h", "/P:1=0C"}, 1},
        {{"/h", "/P:9"}, 0},          {{"/h", "/MBR"}, 0},
    };
    for (const Case& c : cases) QCOMPARE(Run(c.args), c.exit);
    const auto parts = dvtest::SfdiskPartitions(image_.toStdString());
    QCOMPARE(parts.size(), std::size_t{2});
    QCOMPARE(parts[0].Type, std::uint8_t{0x0C});
    QVERIFY(parts[1].Bootable);
  }

  // "/LOG" alone shows no output and goes on to the main window, whose start (without disks)
  // ends at the raw-access box with 0.
  void logAloneGoesOnToTheMainWindow() {
    noDisks_ = true;
    QCOMPARE(Run({"/LOG"}), 0);
    QFile file(dir_->filePath("boxes.log"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(file.readAll());
    QCOMPARE(lines.count('\n'), 1);
    QVERIFY2(lines.contains("text=Sie haben keine ausreichenden Rechte, um dieses Programm zu verwenden!"), qPrintable(lines));
  }

  void badInputLeavesTheImageAlone() {
    const QByteArray before = ReadAll(image_);
    for (const QStringList& args : {QStringList{"/h", "/P:257"}, QStringList{"/h", "/P:1=G6"}, QStringList{"/h", "x", "/P:2"},
                                    QStringList{"/h", "/P:2,3"}, QStringList{"/h", "/R:on"}, QStringList{"/h", "/P:X-9999"},
                                    QStringList{"/HIDDEN", "/P:1:1"}})
      QCOMPARE(Run(args), 0);
    QVERIFY(ReadAll(image_) == before);
    QVERIFY(!QFile::exists(ShutdownLog()));
  }

  // Two names of one image end the start before any option runs: a copy between them would
  // clear its own source, a rescue floppy over it would format it.
  void aDiskNamedTwiceIsRefusedAtStart() {
    const QByteArray before = ReadAll(image_);
    const QString link = dir_->filePath("b.img");
    QVERIFY(QFile::link(image_, link));
    const dvtest::LoopDevice loop(image_.toStdString());
    const QString loopPath = QString::fromStdString(loop.Path());
    struct Case { QString disks, floppies, named; } cases[] = {
        {image_ + ":" + link, "", link},
        {image_, link + "@2/18", link},
        {image_ + ":" + loopPath, "", loopPath},
    };
    for (const Case& c : cases) {
      if (c.named.isEmpty()) continue;  // no loop device
      disks_ = c.disks;
      floppies_ = c.floppies;
      QFile::remove(dir_->filePath("boxes.log"));
      const QString map = "DVWIN_DISKS=" + c.disks + " DVWIN_FLOPPIES=" + c.floppies;
      QVERIFY2(Run({"/HIDDEN", "/P:1:1,2"}) == 6, qPrintable("not refused at start (6): " + map));
      QVERIFY2(ReadAll(image_) == before, qPrintable(map));
      const QByteArray boxes = ReadAll(dir_->filePath("boxes.log"));
      QVERIFY2(boxes.contains(("\"" + c.named).toUtf8()) && boxes.contains("names the same disk"), boxes.constData());
    }
    if (loopPath.isEmpty()) {
      if (dvtest::UnderCi()) QFAIL(("no loop device: " + loop.Error()).c_str());
      QSKIP(("no loop device (as root): " + loop.Error()).c_str());
    }
  }

  void aScriptWithWindowsLineEnds() {
    const QString script = dir_->filePath("auftrag.scr");
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("; Auftrag\r\n/P:2   ; aktivieren\r\n/P:1=0C\r\n");
    f.close();
    QCOMPARE(Run({"/h", "/F:" + script}), 0);
    const auto parts = dvtest::SfdiskPartitions(image_.toStdString());
    QCOMPARE(parts.size(), std::size_t{2});  // the comment line stopped the script before anything ran
    QVERIFY(!parts[1].Bootable);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("/P:2   ; aktivieren\r\n/P:1=0C\r\n");
    f.close();
    QCOMPARE(Run({"/h", "/F:" + script}), 1);
    QVERIFY(dvtest::SfdiskPartitions(image_.toStdString())[1].Bootable);
  }

  void clearMBRAsksEvenWhenHidden() {
    const QByteArray before = ReadAll(image_);
    answers_ = "No";
    QCOMPARE(Run({"/h", "/CL"}), 0);
    QVERIFY(ReadAll(image_) == before);
    // Without a message log nobody can see the question: it is declined.
    noLog_ = true;
    QCOMPARE(Run({"/h", "/CL"}), 0);
    QVERIFY(ReadAll(image_) == before);
    noLog_ = false;
    answers_ = "Yes";
    QCOMPARE(Run({"/h", "/CL"}), 1);
    QVERIFY(dvtest::SfdiskPartitions(image_.toStdString()).empty());
    QVERIFY(ReadAll(dir_->filePath("boxes.log")).contains("Soll die gesamte Festplatte gel"));
    answers_.clear();
  }

  // A copy killed (SIGKILL, as power loss would stop it) at any point leaves a destination that
  // blkid takes for no volume at all, neither the old ext4 nor part of the copy, or the whole copy.
  // strace slows every sector write so that the kill lands inside the copy. For a power loss, which
  // keeps what reached the disk in any order, strace shows fdatasync between the copy's parts.
  void aKilledCopyLeavesNoHalfVolume() {
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty()) {
      if (dvtest::UnderCi()) QFAIL("strace is missing");
      QSKIP("strace is missing");
    }
    const std::string image = image_.toStdString();
    const std::string source = dir_->filePath("a.bin").toStdString();
    dvtest::RunCommand("head -c 2500000 /dev/urandom > " + dvtest::ShellQuote(source));
    const auto prepare = [&] {
      dvtest::PartitionImageBuilder b;
      b.Primary(0, 0x06, 63, kCyl - 1).Primary(1, 0x83, kCyl, 3 * kCyl - 1);
      b.WriteTo(image);
      int code = -1;
      std::string out = dvtest::RunCommand("mkfs.fat -F 16 -s 1 -n QUELLE -i 12345678 -g 255/63 -h 63 --offset 63 " +
                                               dvtest::ShellQuote(image) + " " + std::to_string((kCyl - 63) / 2) +
                                               " && MTOOLS_SKIP_CHECK=1 mcopy -i " + dvtest::ShellQuote(image + "@@32256") +
                                               " " + dvtest::ShellQuote(source) + " ::/A.BIN",
                                           &code);
      QVERIFY2(code == 0, out.c_str());
      out = dvtest::RunCommand("mkfs.ext4 -q -F -L ALTEXT -E offset=" + std::to_string(kCyl * 512ull) + " " +
                                   dvtest::ShellQuote(image) + " " + std::to_string(kCyl) + "k",
                               &code);
      QVERIFY2(code == 0, out.c_str());
      QVERIFY(Found().contains("ALTEXT"));
    };
    const QString log = dir_->filePath("writes.log");
    const auto writes = [&] {
      QFile f(log);
      return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("pwrite64(")) : 0;
    };
    // Runs the copy, killed once `killAt` writes have begun (0: never); the writes begun by then,
    // -1 when the copy could not be killed.
    QString straceOutput;
    const auto copy = [&](int killAt) {
      QFile::remove(log);
      QProcess process;
      process.setProcessEnvironment(Environment());
      process.setWorkingDirectory(dir_->path());
      process.setProcessChannelMode(QProcess::MergedChannels);
      process.start(strace, {"-f", "-qq", "-o", log, "-e", "trace=pwrite64,fdatasync", "-e", "inject=pwrite64:delay_enter=4000",
                             DVWIN_PROGRAM, "/HIDDEN", "/P:2:1"});
      if (!process.waitForStarted()) return -1;
      int seen = 0;
      bool killed = killAt == 0;
      if (killAt > 0) {
        QElapsedTimer timer;
        timer.start();
        while ((seen = writes()) < killAt && timer.elapsed() < 60000 && process.state() == QProcess::Running)
          QThread::msleep(1);
        QFile children(QString("/proc/%1/task/%1/children").arg(process.processId()));
        const QList<QByteArray> pids =
            children.open(QIODevice::ReadOnly) ? children.readAll().trimmed().split(' ') : QList<QByteArray>{};
        for (const QByteArray& pid : pids)
          if (pid.toInt() > 0) killed = ::kill(pid.toInt(), SIGKILL) == 0 || killed;
      }
      process.waitForFinished(60000);
      straceOutput = QString::fromLocal8Bit(process.readAll());
      if (!killed) return -1;
      return killAt > 0 ? seen : writes();
    };

    prepare();
    const int all = copy(0);
    QVERIFY2(all > 20, qPrintable(QString("%1 writes: %2").arg(all).arg(straceOutput)));
    CheckWholeCopy(source);
    CheckFlushedInOrder(ReadAll(log), kCyl, 2 * kCyl, 300);
    if (QTest::currentTestFailed()) return;
    // The head's clearing, the copy, and its last writes: the head, its first block, the label in
    // the root directory, the backup of the boot record, the table, the boot record itself.
    QList<int> points{1, 2, 3, 4, all / 2};
    for (int k = 10; k >= 0; --k) points << all - k;
    for (int killAt : points) {
      prepare();
      const int seen = copy(killAt);
      QVERIFY2(seen > 0, qPrintable(QString("no copy to kill at write %1: %2").arg(killAt).arg(straceOutput)));
      const QString what = QString("killed after %1 of %2 writes").arg(seen).arg(all);
      const QString found = Found();
      const auto parts = dvtest::SfdiskPartitions(image);
      QVERIFY2(parts.size() == 2, qPrintable(what));
      // The entry keeps its type until the table is written with the volume's own (FAT16 below
      // 32 MiB), before the volume's boot record: the copied volume never lies under the old type.
      QVERIFY2(found.contains("TYPE=\"vfat\"") ? parts[1].Type == 0x04 : (parts[1].Type == 0x83 || parts[1].Type == 0x04),
               qPrintable(QString("%1: type %2 over %3").arg(what).arg(parts[1].Type, 0, 16).arg(found)));
      if (found.isEmpty()) continue;
      // Killed before the first two writes ended: the first zeros only the boot record's sector,
      // which ext4 leaves unused, so the old volume is as it was.
      if (seen <= 2 && found.contains("LABEL=\"ALTEXT\"")) continue;
      QVERIFY2(found.contains("TYPE=\"vfat\"") && found.contains("UUID=\"1234-5678\""), qPrintable(what + ": " + found));
      CheckWholeCopy(source);
      if (QTest::currentTestFailed()) QFAIL(qPrintable(what));
    }
  }

  // An ext2 copy (mkfs.ext2 with a file) killed (SIGKILL) at a write, also at the table's and its
  // first block's last writes: at the destination blkid finds nothing, or the whole copy, which
  // e2fsck finds clean, under the entry's new type 83h; never the copy under the old 06h.
  void aKilledExt2CopyNeverStandsUnderTheOldType() {
    REQUIRE_STRACE();
    const std::string image = image_.toStdString();
    const QString files = dir_->filePath("files");
    QVERIFY(QDir().mkpath(files));
    dvtest::RunCommand("head -c 300000 /dev/urandom > " + dvtest::ShellQuote(files.toStdString() + "/a.bin"));
    const auto prepare = [&] {
      QVERIFY(QFile::resize(image_, 0) && QFile::resize(image_, kImageBytes));  // no copy of the last run
      dvtest::PartitionImageBuilder b;
      b.Primary(0, 0x83, 63, kCyl - 1).Primary(1, 0x06, kCyl, 3 * kCyl - 1);
      b.WriteTo(image);
      std::string out;
      QVERIFY2(ToolExit(QString("mkfs.ext2 -q -F -b 1024 -L QUELLE -d %1 -E offset=%2 %3 %4k 2>&1")
                            .arg(files, QString::number(63 * 512), image_, QString::number((kCyl - 63) / 2)),
                        &out) == 0,
               out.c_str());
    };
    const auto e2fsck = [&] { return FsckClean(kCyl, 2 * kCyl, "e2fsck -f -n"); };
    const QStringList args{"/HIDDEN", "/P:2:1"};
    prepare();
    QCOMPARE(RunEndedAtWrite(args, 2, 65535, "KILL"), 1);  // strace's highest write number: never met
    const int all = writes_;
    QVERIFY2(all > 20, qPrintable(QString("%1 writes").arg(all)));
    QVERIFY2(Found().contains("TYPE=\"ext2\"") && dvtest::SfdiskPartitions(image)[1].Type == 0x83,
             qPrintable("the copy left no ext2 volume under 83h: " + Found()));
    QVERIFY2(e2fsck().isEmpty(), qPrintable(e2fsck()));
    QList<int> points{1, 2, all / 2};
    for (int k = 7; k >= 0; --k) points << all - k;
    for (int killAt : points) {
      const QString what = QString("killed at write %1 of %2").arg(killAt).arg(all);
      prepare();
      QCOMPARE(RunEndedAtWrite(args, 2, killAt, "KILL"), -2);
      const QString found = Found();
      const auto parts = dvtest::SfdiskPartitions(image);
      QVERIFY2(parts.size() == 2, qPrintable(what));
      if (found.isEmpty()) continue;
      QVERIFY2(found.contains("TYPE=\"ext2\"") && parts[1].Type == 0x83,
               qPrintable(QString("%1: type %2 over %3").arg(what).arg(parts[1].Type, 0, 16).arg(found)));
      const QString fsck = e2fsck();
      QVERIFY2(fsck.isEmpty(), qPrintable(what + ": " + fsck));
    }
  }

  // An add of a FAT32 partition killed (SIGKILL, as a power loss would stop it) at a write: at the
  // partition's place blkid finds nothing, or a volume that fsck.fat finds whole under an entry of
  // one of FAT32's types: a FAT32 volume never lies under FAT16's type, nor in an area no entry
  // names. Both disk paths;
  // the head's clearing, the middle and the last writes.
  void aKilledFat32AddLeavesNoVolumeUnderAnotherType() {
    REQUIRE_STRACE();
    const auto reset = [&] {
      QFile::remove(image_);
      QFile f(image_);
      return f.open(QIODevice::WriteOnly) && f.resize(qint64{5} << 30);  // beyond FAT16's 4 GiB
    };
    const QStringList args{"/HIDDEN", "/P:DATA-"};
    for (int platform : {2, 1}) {
      QVERIFY(reset());
      QCOMPARE(RunEndedAtWrite(args, platform, 65535, "KILL"), 1);  // strace's highest write number: never met
      const int all = writes_;
      QVERIFY2(all > 20, qPrintable(QString("platform %1: %2 writes").arg(platform).arg(all)));
      const auto whole = dvtest::SfdiskPartitions(image_.toStdString());
      QVERIFY2(whole.size() == 1 && (whole[0].Type == 0x0B || whole[0].Type == 0x0C),
               qPrintable(QString("platform %1: the add made no FAT32 entry").arg(platform)));
      QVERIFY2(FsckClean(whole[0].Start, whole[0].Size).isEmpty(), qPrintable(FsckClean(whole[0].Start, whole[0].Size)));
      QList<int> points{1, 2, 3, all / 2};
      for (int k = 8; k >= 0; --k) points << all - k;
      for (int killAt : points) {
        const QString what = QString("platform %1, killed at write %2 of %3").arg(platform).arg(killAt).arg(all);
        QVERIFY(reset());
        QCOMPARE(RunEndedAtWrite(args, platform, killAt, "KILL"), -2);
        QVERIFY2(writes_ == killAt, qPrintable(QString("%1: strace saw %2 writes").arg(what).arg(writes_)));
        const auto parts = dvtest::SfdiskPartitions(image_.toStdString());
        std::string found;
        ToolExit(QString("blkid -p -O %1 %2").arg(whole[0].Start * 512).arg(image_), &found);
        if (found.empty()) continue;
        // A volume stands only under its entry: none in an area that no entry names.
        QVERIFY2(parts.size() == 1 && (parts[0].Type == 0x0B || parts[0].Type == 0x0C),
                 qPrintable(QString("%1: %2 entries, the first of type %3, over %4")
                                .arg(what)
                                .arg(parts.size())
                                .arg(parts.empty() ? 0 : parts[0].Type, 0, 16)
                                .arg(found.c_str())));
        const QString fsck = FsckClean(whole[0].Start, whole[0].Size);
        QVERIFY2(fsck.isEmpty(), qPrintable(what + ": " + fsck));
      }
    }
  }

  // In strace's log of a copy into the partition at `start` (`size` sectors) whose head is `head`
  // sectors: the first write zeros the old boot record's sector alone, and an fdatasync follows it;
  // an fdatasync stands right before the first write after the head (the cleared head is on the
  // disk before the body), before the first write into the head after that (the body before the
  // head), and before the MBR, which the copy writes with the entry's new type while its volume
  // has no boot record yet; then, after an fdatasync, the boot record is the last write of all,
  // and an fdatasync ends the run.
  static void CheckFlushedInOrder(const QByteArray& log, std::uint64_t start, std::uint64_t size, std::uint64_t head) {
    struct Event {
      bool Flush;
      std::uint64_t Offset, Bytes;
    };
    std::vector<Event> events;
    static const QRegularExpression write(R"(pwrite64\(.*, (\d+), (\d+)\)\s+=)");
    for (const QByteArray& line : log.split('\n')) {
      if (line.contains("fdatasync(")) events.push_back({true, 0, 0});
      const QRegularExpressionMatch m = write.match(QString::fromLatin1(line));
      if (m.hasMatch()) events.push_back({false, m.captured(2).toULongLong(), m.captured(1).toULongLong()});
    }
    const std::uint64_t first = start * 512, body = (start + head) * 512, end = (start + size) * 512;
    const auto next = [&](std::size_t from, auto wanted) {
      while (from < events.size() && (events[from].Flush || !wanted(events[from]))) ++from;
      return from;
    };
    const auto inside = [&](const Event& e) { return !e.Flush && e.Offset >= first && e.Offset < end; };
    QVERIFY2(events.size() > 2 && !events[0].Flush && events[0].Offset == first && events[0].Bytes == 512 && events[1].Flush,
             qPrintable("expected the old boot record's sector zeroed alone and flushed first: " + log.left(600)));
    const std::size_t bodyAt = next(0, [&](const Event& e) { return e.Offset >= body; });
    const std::size_t headAt = next(bodyAt, [&](const Event& e) { return e.Offset >= first && e.Offset < body; });
    const std::size_t bootAt = next(headAt, [&](const Event& e) { return e.Offset == first; });
    QVERIFY2(bootAt < events.size(), log.right(2000).constData());
    QCOMPARE(events[bootAt].Bytes, std::uint64_t{512});
    for (const std::size_t at : {bodyAt, headAt, bootAt})
      QVERIFY2(at > 0 && events[at - 1].Flush,
               qPrintable(QString("no fdatasync right before the write at byte %1").arg(events[at].Offset)));
    QVERIFY2(std::none_of(events.begin() + long(bootAt) + 1, events.end(), [](const Event& e) { return !e.Flush; }),
             qPrintable("expected nothing written after the boot record: " + log.right(1500)));
    QVERIFY2(std::none_of(events.begin() + long(bootAt) + 1, events.end(), inside),
             qPrintable("expected nothing written into the partition after its boot record: " + log.right(1500)));
    const std::size_t mbrAt = next(headAt, [](const Event& e) { return e.Offset == 0; });
    QVERIFY2(mbrAt < bootAt && events[mbrAt - 1].Flush,
             qPrintable("expected the MBR after the flushed head and before the boot record: " + log.right(1500)));
    QVERIFY2(events.back().Flush, qPrintable("expected an fdatasync after the last write: " + log.right(600)));
  }

  void restartAndPowerOffAreRecordedAtTheEnd() {
    QCOMPARE(Run({"/h", "/R"}), 0);
    QCOMPARE(Run({"/h", "/REBOOT:off"}), 0);
    // Not hidden: the window gets no loop, the program ends by itself.
    QCOMPARE(Run({"/R"}), 0);
    QCOMPARE(ReadAll(ShutdownLog()), QByteArray("reboot\npoweroff\nreboot\n"));
  }

  void aSecondCopyRaisesTheFirstAndEndsWithZero() {
    QProcess first;
    first.setProcessEnvironment(Environment());
    first.start(DVWIN_PROGRAM, {"/P"});
    QVERIFY(first.waitForStarted());
    // The first copy listens once it holds the lock; its window then waits for "Schließen".
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir_->filePath("dvwin.socket")), 20000);
    const QByteArray before = ReadAll(image_);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(Run({"/h", "/P:2"}), 0);
    QVERIFY(timer.elapsed() < 15000);
    QVERIFY(ReadAll(image_) == before);
    QCOMPARE(first.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(10000));
    // The lock went with the first copy: the next one runs.
    QCOMPARE(Run({"/h", "/P:2"}), 2);
  }

  // A signal while a format writes: the format finishes, the
  // volume passes fsck.fat and the table holds the partition; then the program ends with 143.
  void anEndingSignalLetsARunningFormatFinish() {
    REQUIRE_STRACE();
    for (int platform : {1, 2}) {
      const QString context = QString("platform %1").arg(platform);
      QFile f(image_);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(qint64{40} * kCyl * 512));
      f.close();
      QCOMPARE(RunEndedAtWrite({"/HIDDEN", "/P:DATA-200"}, platform, 3), 128 + SIGTERM);
      const auto parts = dvtest::SfdiskPartitions(image_.toStdString());
      QVERIFY2(parts.size() == 1 && parts[0].Type == 0x06, qPrintable(context));
      const QString part = dir_->filePath("part.img");
      QVERIFY(ExtractPartition(image_, parts[0].Start, parts[0].Size, part));
      std::string fsck;
      QVERIFY2(ToolExit("fsck.fat -n " + part, &fsck) == 0, qPrintable(context + ": " + QString::fromStdString(fsck)));
      QVERIFY2(writesAfterSignal_ >= 8, qPrintable(context + ": the signal came too late to show anything"));
    }
  }

  // A copy takes the signal as its cancel at its next progress call: it stops there, the
  // destination keeps its entry and holds no file system, as after Abbruch, and the program ends
  // with 143. A signal at the write of the destination's boot record: a copy writes it after its
  // last progress call, at its end (a FAT copy its final record, another file system its held
  // first block, the signatures last), so the copy ends whole and the table is written as without
  // a signal.
  void anEndingSignalCancelsARunningCopy() {
    REQUIRE_STRACE();
    constexpr std::uint32_t kSource = 10000, kDestStart = kCyl, kDest = 3 * kCyl;
    struct Source {
      QString name;
      QString make;  // writes it at sector 63
      QString type;  // blkid's name for it
      std::uint8_t id;
    };
    const Source sources[] = {
        {"FAT", QString("mkfs.fat -n QUELLE --offset 63 %1 %2").arg(image_).arg(kSource / 2), "vfat", 0x06},
        {"ext2", QString("mkfs.ext2 -F -q -L QUELLE -E offset=%1 %2 %3k").arg(63 * 512).arg(image_).arg(kSource / 2),
         "ext2", 0x83},
    };
    const QStringList copy{"/HIDDEN", "/P:2:1"};
    const auto destination = [&] {
      std::string found;
      ToolExit(QString("blkid -p -O %1 %2").arg(qint64{kDestStart} * 512).arg(image_), &found);
      return QString::fromStdString(found);
    };
    for (int platform : {1, 2}) {
      for (const Source& source : sources) {
        const auto prepare = [&] {
          QFile f(image_);
          QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(kImageBytes));
          f.close();
          dvtest::PartitionImageBuilder b;
          b.Primary(0, source.id, 63, 63 + kSource - 1).Primary(1, 0x06, kDestStart, kDestStart + kDest - 1);
          b.WriteTo(image_.toStdString());
          std::string out;
          QVERIFY2(ToolExit(source.make, &out) == 0, out.c_str());
        };
        const QString run = QString("platform %1, %2 source").arg(platform).arg(source.name);
        prepare();
        QCOMPARE(RunEndedAtWrite(copy, platform, 0), 1);
        const QString copied = TableDump();
        QVERIFY2(destination().contains("TYPE=\"" + source.type + "\""),
                 qPrintable(QString("%1: expected the copy to be found, found: %2").arg(run, destination())));
        const int bootRecord = BootRecordWrite(ReadAll(dir_->filePath("trace.txt")), kDestStart);
        QVERIFY2(bootRecord > 5, qPrintable(run + ": expected a write of the boot record after the copy's first writes"));
        QList<int> points{bootRecord};
        if (source.type == "vfat") points.prepend(5);
        for (const int write : points) {
          const QString context = QString("%1, signal at write %2 (the boot record's: %3)").arg(run).arg(write).arg(bootRecord);
          const bool whole = write == bootRecord;
          prepare();
          const QString before = TableDump();
          const int exit = RunEndedAtWrite(copy, platform, write);
          QVERIFY2(exit == 128 + SIGTERM, qPrintable(QString("%1: expected exit code 143, got %2").arg(context).arg(exit)));
          const QString table = TableDump(), found = destination();
          const QString expected = whole ? copied : before;
          QVERIFY2(table == expected, qPrintable(QString("%1: expected the table %2:\n%3\nfound:\n%4")
                                                     .arg(context, whole ? "as after a copy without a signal" : "unchanged",
                                                          expected, table)));
          if (whole) {
            QVERIFY2(found.contains("TYPE=\"" + source.type + "\""),
                     qPrintable(context + ": expected the whole copy at the destination, blkid found: " + found));
            const QString fsck = FsckClean(kDestStart, kDest, source.type == "vfat" ? "fsck.fat -n" : "e2fsck -f -n");
            QVERIFY2(fsck.isEmpty(), qPrintable(context + ": expected a whole copy, " + fsck));
          } else {
            QVERIFY2(found.isEmpty(), qPrintable(context + ": expected no file system at the destination, blkid found " + found));
          }
          if (write == 5)
            QVERIFY2(copyBlocks_ < int(kSource / 100) - 10,
                     qPrintable(QString("%1: expected the copy stopped early, %2 blocks copied").arg(context).arg(copyBlocks_)));
        }
      }
    }
  }

  // In strace's log of a copy onto the partition at `start`: the number (from 1) of the last
  // pwrite64 into its first sector, the write of its boot record; 0 when there is none.
  static int BootRecordWrite(const QByteArray& log, std::uint64_t start) {
    static const QRegularExpression write(R"(pwrite64\(.*, (\d+)\)\s+=)");
    int number = 0, last = 0;
    for (const QByteArray& line : log.split('\n')) {
      const QRegularExpressionMatch m = write.match(QString::fromLatin1(line));
      if (!m.hasMatch()) continue;
      ++number;
      if (m.captured(1).toULongLong() == start * 512) last = number;
    }
    return last;
  }

  // A signal while a boot-manager disk's list is written: that write finishes, and the write-back
  // of the list's types into the MBR that the boot-manager object's end would do is not made.
  void anEndingSignalWritesNothingAfterTheRunningOperation() {
    REQUIRE_STRACE();
    dvtest::TempDisks disks({dvtest::DiskSpec{}});
    dvtest::FirstTrackBuilder::Installed(disks.Info(0)).ListEntry(0, 0, 63, 8001, 0x06).WriteTo(disks, 0);
    dvtest::PartitionImageBuilder b;
    b.Primary(0, 0x06, 63, 8063, true);
    b.WriteTo(disks.ImagePath(0));
    image_ = QString::fromStdString(disks.ImagePath(0).string());
    QCOMPARE(RunEndedAtWrite({"/HIDDEN", "/P:1=0E"}, 2, 1), 128 + SIGTERM);
    QCOMPARE(disks.ReadRaw(0, 1)[4], std::uint8_t{0x0E});  // the list was written
    const auto parts = dvtest::SfdiskPartitions(image_.toStdString());
    QVERIFY(parts.size() == 1);
    QCOMPARE(parts[0].Type, std::uint8_t{0x06});
    // The same run without a signal copies the type into the MBR at its end.
    QCOMPARE(Run({"/HIDDEN", "/P:1=0B"}), 1);
    QCOMPARE(dvtest::SfdiskPartitions(image_.toStdString())[0].Type, std::uint8_t{0x0B});
  }

  // A desktop session or a terminal ends the program while its output window waits for
  // "Schließen": it ends at once with the shell's code for the signal, writes nothing, and the
  // library file, the lock and the private folders go.
  void anEndingSignalLeavesTheDiskAndNoFilesBehind() {
    const QByteArray before = ReadAll(image_);
    for (int platform : {1, 2}) {
      for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        const QString context = QString("platform %1, signal %2").arg(platform).arg(signal);
        const QString temp = dir_->filePath("tmp");
        QDir(temp).removeRecursively();
        QVERIFY(QDir().mkpath(temp));
        QProcessEnvironment env = Environment();
        env.insert("DVWIN_PLATFORM", QString::number(platform));
        env.insert("TMPDIR", temp);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(DVWIN_PROGRAM, {"/P"});
        QVERIFY(process.waitForStarted());
        const QString libraryFolder = temp + "/dvwin-" + QString::number(::geteuid());
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(dir_->filePath("dvwin.socket")) &&
                                      (platform != 1 || !QDir(libraryFolder).entryList({"~dvwin.*"}).isEmpty()),
                                  qPrintable(context), 20000);
        ::kill(static_cast<pid_t>(process.processId()), signal);
        QVERIFY2(process.waitForFinished(15000), qPrintable(context));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        QVERIFY2(ReadAll(image_) == before, qPrintable(context));
        QDirIterator left(temp, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList files;
        while (left.hasNext()) files << left.next();
        files.removeAll(libraryFolder);
        QVERIFY2(files.isEmpty(), qPrintable(context + ": " + files.join(' ')));
        QVERIFY(!QFile::exists(ShutdownLog()));
      }
    }
    // The lock went with the ended copy: the next one runs.
    QCOMPARE(Run({"/h", "/P"}), 2);
  }

 private:
  QString ShutdownLog() const { return dir_->filePath("shutdown.log"); }
  // blkid's low-level probe of partition 2 (cylinders 1 and 2).
  QString Found() const {
    return QString::fromStdString(dvtest::RunCommand("blkid -p -O " + std::to_string(kCyl * 512ull) + " -S " +
                                                     std::to_string(2 * kCyl * 512ull) + " " +
                                                     dvtest::ShellQuote(image_.toStdString())));
  }
  // Partition 2 holds the whole copy of partition 1: fsck.fat finds nothing wrong, the file reads
  // back, and the FATs and the file's first sectors are equal (the boot record and the label in the
  // root directory take the entry's place and name).
  void CheckWholeCopy(const std::string& file) {
    const std::string image = image_.toStdString(), part = dir_->filePath("part.img").toStdString();
    int code = -1;
    std::string out = dvtest::RunCommand("dd if=" + dvtest::ShellQuote(image) + " of=" + dvtest::ShellQuote(part) +
                                             " bs=512 skip=" + std::to_string(kCyl) + " count=" +
                                             std::to_string(2 * kCyl) + " status=none && fsck.fat -n " +
                                             dvtest::ShellQuote(part),
                                         &code);
    QVERIFY2(code == 0, out.c_str());
    out = dvtest::RunCommand("MTOOLS_SKIP_CHECK=1 mtype -i " + dvtest::ShellQuote(part) + " ::/A.BIN | cmp - " +
                                 dvtest::ShellQuote(file),
                             &code);
    QVERIFY2(code == 0, out.c_str());
    for (const auto& [first, count] : {std::pair{1, 99}, std::pair{200, 3800}}) {
      out = dvtest::RunCommand("cmp -n " + std::to_string(count * 512) + " -i " + std::to_string((kCyl + first) * 512) +
                                   ":" + std::to_string((63 + first) * 512) + " " + dvtest::ShellQuote(image) + " " +
                                   dvtest::ShellQuote(image),
                               &code);
      QVERIFY2(code == 0, out.c_str());
    }
  }
  // The image's table as `sfdisk -q --dump` lists it.
  QString TableDump() const {
    return QString::fromStdString(dvtest::RunCommand("sfdisk -q --dump " + dvtest::ShellQuote(image_.toStdString())));
  }
  // fsck.fat's complaint about the volume at Start, Count sectors, of the image; empty when clean.
  // Empty when the checker (fsck.fat -n, e2fsck -f -n) finds the volume at Start clean, else its output.
  QString FsckClean(std::uint64_t start, std::uint64_t count, const QString& checker = "fsck.fat -n") const {
    const QString part = dir_->filePath("part.img");
    std::string out;
    const int code = ToolExit(QString("rm -f %1 && dd if=%2 of=%1 bs=1M iflag=skip_bytes,count_bytes skip=%3 count=%4 "
                                      "conv=sparse status=none && %5 %1 2>&1")
                                  .arg(part, image_)
                                  .arg(start * 512)
                                  .arg(count * 512)
                                  .arg(checker),
                              &out);
    QFile::remove(part);
    return code == 0 ? QString() : QString("%1: %2").arg(checker, QString::fromStdString(out));
  }
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (noDisks_) env.remove("DVWIN_DISKS");
    else env.insert("DVWIN_DISKS", disks_.isEmpty() ? image_ : disks_);
    if (!floppies_.isEmpty()) env.insert("DVWIN_FLOPPIES", floppies_);
    env.insert("XDG_CONFIG_HOME", dir_->filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir_->path());
    env.insert("DVWIN_SHUTDOWN_LOG", ShutdownLog());
    if (noLog_) env.remove("DVWIN_MESSAGE_LOG");
    else env.insert("DVWIN_MESSAGE_LOG", dir_->filePath("boxes.log"));
    if (!answers_.isEmpty()) env.insert("DVWIN_MESSAGE_ANSWERS", answers_);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
  }
  int Run(const QStringList& args) {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setWorkingDirectory(dir_->path());
    process.start(DVWIN_PROGRAM, args);
    if (!process.waitForFinished(30000)) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  }

  // Runs dvwin under strace, which sends SIGTERM at the start of the program's write number
  // `write` (counting pwrite64, the sector writes of both platforms; 0: no signal); the write
  // itself goes on. Returns the exit code and counts the writes after the signal and the copy's
  // blocks; the trace stays in trace.txt.
  int RunEndedAtWrite(const QStringList& args, int platform, int write, const QString& signal = "SIGTERM") {
    const QString trace = dir_->filePath("trace.txt");
    QProcessEnvironment env = Environment();
    env.insert("DVWIN_PLATFORM", QString::number(platform));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir_->path());
    QStringList strace{"-f", "-qq", "-e", "trace=pwrite64"};
    if (write > 0) strace << "-e" << QString("inject=pwrite64:signal=%1:when=%2").arg(signal).arg(write);
    process.start(QStandardPaths::findExecutable("strace"), strace + QStringList{"-o", trace, DVWIN_PROGRAM} + args);
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    const QString all = QString::fromUtf8(ReadAll(trace));
    writes_ = int(all.count("pwrite64("));
    const qsizetype signalAt = all.indexOf("--- SIGTERM");
    if (signalAt < 0 && write > 0 && signal == "SIGTERM")
      qWarning("no signal sent: %s %s", qPrintable(all), process.readAllStandardError().constData());
    writesAfterSignal_ = signalAt < 0 ? 0 : int(all.mid(signalAt).count("pwrite64("));
    copyBlocks_ = int(all.count(", 51200, "));
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  }

  std::unique_ptr<QTemporaryDir> dir_;
  QString answers_;
  bool noLog_ = false;
  bool noDisks_ = false;
  QString image_;
  QString disks_;  // DVWIN_DISKS when not the image alone
  QString floppies_;  // DVWIN_FLOPPIES when set
  int writesAfterSignal_ = 0;
  int copyBlocks_ = 0;
  int writes_ = 0;
};

QTEST_MAIN(DvwinCommandLineTest)
#include "dvwin_command_line_test.moc"
