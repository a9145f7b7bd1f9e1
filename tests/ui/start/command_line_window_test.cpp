// The output window and the windowed command line in-process (offscreen), over an empty image.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "engine/common/messages.h"
#include "engine/common/system_services.h"
#include "engine/common/text_convert.h"
#include "support/temp_disks.h"
#include "support/first_track_builder.h"
#include "support/partition_image_builder.h"
#include "ui/start/command_line_window.h"
#include "ui/start/program_block.h"
#include "ui/start/single_instance.h"
#include "ui/start/win_command_line.h"

// Checks the output window's layout, the text that runs leave in it, and how it is closed and
// raised. The narrower tests join a TWinCommandLine to a TFCommandLine with SetOutputWindow and
// read FOutput after Execute or WriteLine. The program block tests get no window object from
// RunProgramBlock, so a timer set beforehand looks it up among the top-level widgets and clicks
// its button. The tests share one disk image, so those that depend on its contents write them
// first.
class CommandLineWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // A check that fails here keeps the test slots from running at all. DVWIN_SHUTDOWN_LOG is not
  // set here and must come from the environment.
  void initTestCase() {
    QVERIFY(qEnvironmentVariableIsSet("DVWIN_SHUTDOWN_LOG"));
    disks_ = std::make_unique<dvtest::TempDisks>(std::vector<dvtest::DiskSpec>{dvtest::DiskSpec{}});
    QVERIFY(runtime_.isValid());
    // The single-instance socket is made under this folder, so a private one keeps the tests apart
    // from a copy running in the same session.
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
  }
  void cleanupTestCase() { disks_.reset(); }

  void formHasItsSizesAndCaptions() {
    TFCommandLine window;
    QCOMPARE(window.size(), QSize(607, 457));
    QCOMPARE(window.FOutput->geometry(), QRect(16, 16, 569, 356));
    QCOMPARE(window.FBClose->geometry(), QRect(510, 392, 75, 25));
    QCOMPARE(window.windowTitle(), QString("Halvoreth Dorvane"));
    QCOMPARE(window.FBClose->text(), QString("Abbruch"));
    QVERIFY(window.FOutput->isReadOnly());
    QCOMPARE(window.FOutput->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(window.FOutput->font().pointSize(), 8);
    const QFontMetrics metrics(window.FOutput->font());
    QCOMPARE(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("WWWW"));  // fixed pitch
    // The text passes through Oem and must come back as the same Unicode, so the ß shows that
    // SetButtonCaption converts it.
    window.SetButtonCaption(Oem("Schließen"));
    QCOMPARE(window.FBClose->text(), QString::fromUtf8("Schließen"));
  }

  void longLinesWrapAtEightyCharacters() {
    TWinCommandLine cl({"/h"});
    TFCommandLine window;
    // Switched off by hand, since hidden output does not reach the window, as the last check
    // shows.
    cl.Hidden = false;
    cl.SetOutputWindow(&window);
    // 170 characters wrap as 80 + 80 + 10; the ä counts as one. The empty line written next adds
    // nothing, so the count stays 3.
    cl.WriteLine(Oem(std::string(169, 'x') + "ä"));
    cl.WriteLine("");
    const QStringList lines = window.FOutput->toPlainText().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].size(), 80);
    QCOMPARE(lines[1].size(), 80);
    QCOMPARE(lines[2], QString("xxxxxxxxx") + QString::fromUtf8("ä"));
    cl.Hidden = true;
    cl.WriteLine(Oem("verborgen"));
    QCOMPARE(window.FOutput->toPlainText().split('\n').size(), 3);
  }

  void helpAloneOpensTopic230AndLeavesTheWindowEmpty() {
    std::vector<std::int32_t> topics;
    SetHelpHook([&](std::int32_t topic) { topics.push_back(topic); });
    TWinCommandLine cl({"/?"});
    QCOMPARE(cl.CreateResult, rc::Ok);
    TFCommandLine window;
    cl.SetOutputWindow(&window);
    cl.Execute();
    // Removed before the checks: the hook refers to the local topics, and a failing QCOMPARE
    // returns at once.
    SetHelpHook(nullptr);
    QCOMPARE(topics, std::vector<std::int32_t>{230});
    QVERIFY(window.FOutput->toPlainText().isEmpty());
    // Help alone leaves RunGui true, whereas an invalid call ends with it false.
    QVERIFY(cl.RunGui);
  }

  void anInvalidParameterGivesOneErrorLine() {
    TWinCommandLine cl({"x"});
    TFCommandLine window;
    cl.SetOutputWindow(&window);
    cl.Execute();
    QCOMPARE(window.FOutput->toPlainText(), QString::fromUtf8("Fehler: Ungültiger Aufruf!"));
    QVERIFY(!cl.RunGui);
  }

  void theButtonClosesTheWindow() {
    TFCommandLine window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy closed(&window, &TFCommandLine::closed);
    // The click is delayed so that it falls inside closed.wait, which counts only signals that
    // arrive while it waits.
    QTimer::singleShot(50, window.FBClose, &QPushButton::click);
    QVERIFY(closed.wait(5000));
    QVERIFY(window.Closed());
    QVERIFY(!window.isVisible());
  }

  // The program block: the window waits for "Schließen" and the run's exit code comes back.
  void programBlockWaitsForTheButtonAndReturnsTheExitCode() {
    dvtest::PartitionImageBuilder b;
    b.Primary(0, 0x06, 63, 16064);
    b.WriteTo(disks_->ImagePath(0));
    QString caption;
    // Queued first because RunProgramBlock returns only after the click; its own event loop fires
    // the timer.
    QTimer::singleShot(100, [&] { caption = ClickOutputButton(); });
    QCOMPARE(RunProgramBlock({"/P:1"}), 1);
    QCOMPARE(caption, QString::fromUtf8("Schließen"));
    QVERIFY(!OutputWindow());
  }

  // Pressed while the options run (a format lets the loop run): the window closes, the options go
  // on, and the program block does not wait on a window that is gone.
  void theButtonPressedDuringTheRunEndsTheWaitAtOnce() {
    dvtest::PartitionImageBuilder b;
    b.Record(0);
    b.WriteTo(disks_->ImagePath(0));
    QString caption;
    // With no delay the click comes at the first turn of the event loop, while the format is still
    // running.
    QTimer::singleShot(0, [&] { caption = ClickOutputButton(); });
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(RunProgramBlock({"/P:DATA-100"}), 1);
    QVERIFY(timer.elapsed() < 20000);
    QVERIFY(!caption.isEmpty());
  }

  // The lines of the password check come before the window exists and are shown once it does.
  void aWrongPasswordIsShownInTheWindow() {
    dvtest::FirstTrackBuilder::Installed(disks_->Info(0)).ManagerPassword("GEHEIM").WriteTo(*disks_, 0);
    {
      TWinCommandLine cl({"/PAS:falsch", "/P"});
      QCOMPARE(cl.CreateResult, rc::Ok);
      TFCommandLine window;
      cl.SetOutputWindow(&window);
      cl.Execute();
      QCOMPARE(window.FOutput->toPlainText(), QString::fromUtf8("Fehler: Ungültiges Kennwort!"));
    }
    {
      // A syntax error met by the construction walks is not kept: Execute writes it once.
      TWinCommandLine cl({"/PAS:falsch", "x"});
      TFCommandLine window;
      cl.SetOutputWindow(&window);
      cl.Execute();
      // The password is wrong here too, yet only the syntax error appears.
      QCOMPARE(window.FOutput->toPlainText(), QString::fromUtf8("Fehler: Ungültiger Aufruf!"));
    }
    // Zeros the first 19 sectors so that later tests do not meet the installed boot manager and
    // its password.
    disks_->WriteRaw(0, 0, std::vector<std::uint8_t>(19 * 512, 0));
  }

  void aRequestRaisesTheRegisteredWindow() {
    TFCommandLine window;
    window.show();
    window.showMinimized();
    SetWindowToRaise(&window);
    RaiseRegisteredWindow();
    QVERIFY(!window.isMinimized());
    // Withdrawn before the local window is destroyed, or a later request would reach a dead
    // object.
    SetWindowToRaise(nullptr);
  }

 private:
  // Hidden windows are passed over, so null means that none is showing, even if a closed one still
  // exists.
  static TFCommandLine* OutputWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<TFCommandLine*>(w); window && window->isVisible()) return window;
    return nullptr;
  }
  static QString ClickOutputButton() {
    TFCommandLine* window = OutputWindow();
    if (!window) return {};
    // Read before the click, which closes the window; an empty result tells the caller that no
    // window was found.
    const QString caption = window->FBClose->text();
    window->FBClose->click();
    return caption;
  }
  std::unique_ptr<dvtest::TempDisks> disks_;
  QTemporaryDir runtime_;
};

// Runs the private slots in order of declaration; the helpers are not slots and so are not taken
// for tests.
QTEST_MAIN(CommandLineWindowTest)
#include "command_line_window_test.moc"
