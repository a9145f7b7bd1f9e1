// The update window against local servers: python3's http.server for the normal reply,
// and a server in the test for the faulty ones (it also checks the request).

#include "fakes.h"

#include "ui_update_window.h"

#include "losmark/app/platform/http_get.h"
#include "losmark/app/main_dialog.h"
#include "losmark/app/update_window.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace losmark;
using losmark::testing::Program;

namespace {

// Compared character for character with the labels, so it has to match the window's text exactly.
// finished() also relies on it to recognise a failed download.
const QString kError = QStringLiteral("Ein Fehler ist aufgetretten ... abgebrochen");

// Answers every connection with the given bytes (sent in pieces with a pause, the last
// piece left out while `hold` is set) and records the request.
class FakeServer : public QObject {
 public:
  QTcpServer server;
  QByteArray reply;
  // Grows over all connections of this server: a second request is appended to the first.
  QByteArray request;
  bool hold = false;  // keep the connection open after the reply
  bool drop = false;  // close at once without a reply
  // Not owned here: each socket is a child of `server` and goes with it. Tests use the list to
  // write further bytes to a client after the reply.
  QList<QTcpSocket*> clients;

  FakeServer() {
    // Without a port argument the system picks a free one, which host() then reads back.
    server.listen(QHostAddress::LocalHost);
    connect(&server, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* socket = server.nextPendingConnection();
      clients.append(socket);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        request += socket->readAll();
        // The request may arrive in several reads; the blank line ends its head, and nothing is
        // answered before that.
        if (!request.endsWith("\r\n\r\n")) return;
        if (drop) {
          socket->abort();
          return;
        }
        socket->write(reply);
        socket->flush();
        // Closes only after the pending bytes are written, so the client gets the whole reply and
        // then the end of the connection.
        if (!hold) socket->disconnectFromHost();
      });
    });
  }
  QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server.serverPort()); }
};

// The announced length is separate from the body so that the two can disagree; a negative one
// leaves the Content-Length line out.
QByteArray httpReply(const QByteArray& status, const QByteArray& body, qint64 length) {
  QByteArray head = "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\n";
  if (length >= 0) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
  return head + "\r\n" + body;
}

}  // namespace

// Each test sets LOSMARK_WEB_HOST to its own local server before it builds the Program and shows
// the window. Server and window share one thread, so the fake server answers only while a QTRY
// macro runs the event loop.
class UpdateWindowTest : public QObject {
  Q_OBJECT

 private:
  // A download ends in one of three ways: Label4 appears with the result of the version
  // comparison, or the error text stands in Label3 (after progress) or in Label2 (before it).
  static bool finished(const Ui::TForm4& ui) {
    return !ui.Label4->isHidden() || ui.Label3->text() == kError || ui.Label2->text() == kError;
  }

 private slots:
  void faultyRepliesShowTheErrorText_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("beforeProgress");
    QTest::addColumn<QString>("label3");
    QTest::addColumn<QString>("label4");
    const QByteArray body = "http://dl.example/losmark\r\n1.0.1.3\r\n";
    QTest::newRow("newer") << httpReply("200 OK", body, body.size()) << false
                           << "Folgende Version ist verfügbar: 1.0.1.3" << "Eine neuere Version ist verfügbar";
    QTest::newRow("same") << httpReply("200 OK", "x\n1.0.1.2\n", 10) << false
                          << "Folgende Version ist verfügbar: 1.0.1.2" << "Keine neuere Version vorhanden";
    // 1.1 has two parts instead of four and does not count as newer, although its second part is
    // above that of 1.0.1.2.
    QTest::newRow("fewer parts") << httpReply("200 OK", "x\n1.1\n", 6) << false
                                 << "Folgende Version ist verfügbar: 1.1" << "Keine neuere Version vorhanden";
    // The first part decides: 2 is above 1, even though the last part, 0, is below 2.
    QTest::newRow("2.0.0.0") << httpReply("200 OK", "x\n2.0.0.0\n", 10) << false
                             << "Folgende Version ist verfügbar: 2.0.0.0" << "Eine neuere Version ist verfügbar";
    // Refused before any progress: the error goes to the progress line; after progress,
    // to the version line.
    QTest::newRow("404 with a body") << httpReply("404 Not Found", "x\n9.9.9.9\n", 10) << true << "" << "";
    // 50 bytes are announced, 6 arrive and the connection closes. Progress has been shown by then,
    // so the error lands in Label3.
    QTest::newRow("body shorter") << httpReply("200 OK", "x\n9.9\n", 50) << false << kError << "";
    QTest::newRow("body longer") << httpReply("200 OK", "x\n9.9.9.9\n", 4) << true << "" << "";
    QTest::newRow("no length") << httpReply("200 OK", "x\n9.9.9.9\n", -1) << true << "" << "";
    // The reply is complete with its 2 bytes but has no second line to read a version from.
    QTest::newRow("one line") << httpReply("200 OK", "x\n", 2) << false << kError << "";
    // An empty reply makes the test set `drop`, so the connection closes without a single byte.
    QTest::newRow("dropped") << QByteArray() << true << "" << "";
    // The reply is a small text: 64 KiB are read, a longer announced length stops at the head.
    const QByteArray full = "x\n1.0.1.3\n" + QByteArray(65536 - 10, 'x');
    QTest::newRow("64 KiB") << httpReply("200 OK", full, full.size()) << false
                            << "Folgende Version ist verfügbar: 1.0.1.3" << "Eine neuere Version ist verfügbar";
    QTest::newRow("above 64 KiB") << httpReply("200 OK", full + "x", full.size() + 1) << true << "" << "";
    QTest::newRow("300 MB announced") << httpReply("200 OK", QByteArray(1 << 20, 'x'), 300'000'000) << true << ""
                                      << "";
  }
  void faultyRepliesShowTheErrorText() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, beforeProgress);
    QFETCH(QString, label3);
    QFETCH(QString, label4);
    FakeServer server;
    server.reply = reply;
    server.drop = reply.isEmpty();
    qputenv("LOSMARK_WEB_HOST", server.host());
    Program program;
    TForm4& window = *program.form4();
    // Hidden first, so that the check after close() proves that closing the update window brings
    // it back.
    program.form2()->hide();
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Losmark 1.0 [Build: 1.0.1.2]"));
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QTRY_VERIFY_WITH_TIMEOUT(finished(*window.ui), 5000);
    // Compared byte for byte, so the order of the header lines counts too; Host carries the port
    // as well.
    QCOMPARE(server.request, "GET /updates/losmark.upd HTTP/1.0\r\nHost: " + server.host() +
                                 "\r\nAccept: */*\r\nUser-Agent: UtilMind HTTPGet\r\nPragma: no-cache\r\n\r\n");
    if (beforeProgress) {
      QCOMPARE(window.ui->Label2->text(), kError);
      QVERIFY(window.ui->Label3->isHidden());
    } else {
      QCOMPARE(window.ui->Label3->text(), label3);
      // A hidden Label4 counts as an empty text, whatever it holds. The row "body shorter" expects
      // this: the error in Label3 and "" here.
      QCOMPARE(window.ui->Label4->isHidden() ? QString() : window.ui->Label4->text(), label4);
    }
    QCOMPARE(window.ui->Button1->isEnabled(), label4 == QStringLiteral("Eine neuere Version ist verfügbar"));
    // A copy, so that the checks after close() do not depend on what the window does with its
    // member.
    const QString temp = window.UpdateTempFile;
    QVERIFY(!temp.isEmpty());
    // QFileInfo also gives 0 for a file that does not exist.
    if (beforeProgress) QCOMPARE(QFileInfo(temp).size(), 0);  // no byte of the body was kept
    window.close();
    QVERIFY(!QFile::exists(temp));
    // The directory that held the reply's file has to go as well, not just the file.
    QVERIFY(!QFileInfo::exists(QFileInfo(temp).path()));
    QVERIFY(!program.form2()->isHidden());
    // The variable belongs to the whole process. A failed check returns before this line, but each
    // test sets its own host first.
    qunsetenv("LOSMARK_WEB_HOST");
  }

  // A body that goes on past its announced 64 KiB is stopped there: the error text, and the
  // reply's file holds no more than 64 KiB.
  void bodyGrowingPast64KiBIsStopped() {
    FakeServer server;
    server.reply = httpReply("200 OK", "x\n1.0.1.3\n" + QByteArray(65536 - 10, 'x'), 65536);
    server.hold = true;
    qputenv("LOSMARK_WEB_HOST", server.host());
    Program program;
    TForm4& window = *program.form4();
    window.show();
    // Waits until the whole announced body has been counted while the connection is still open;
    // only then do the surplus bytes follow.
    QTRY_COMPARE_WITH_TIMEOUT(window.ui->ProgressBar1->value(), 65536, 5000);
    for (QTcpSocket* client : server.clients) client->write(QByteArray(4 << 20, 'y'));
    QTRY_COMPARE_WITH_TIMEOUT(window.ui->Label3->text(), kError, 5000);
    QVERIFY(window.ui->Label4->isHidden());
    // The server still holds the connection open, so the download must have been stopped from the
    // window's side.
    QVERIFY(!window.HTTPGet1->running());
    QCOMPARE(QFileInfo(window.UpdateTempFile).size(), 65536);
    window.close();
    qunsetenv("LOSMARK_WEB_HOST");
  }

  // Line 1 goes to the browser only when it is a web address.
  void downloadOpensOnlyAWebAddress_data() {
    QTest::addColumn<QByteArray>("line1");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("area");
    QTest::newRow("http") << QByteArray("http://dl.example/losmark") << true << true;
    // The scheme is accepted in capitals, and the address reaches the browser unchanged, capitals
    // included.
    QTest::newRow("https") << QByteArray("HTTPS://dl.example/losmark") << true << true;
    // The version is newer, so Button1 is enabled all the same; the refusal comes at the click.
    QTest::newRow("local file") << QByteArray("file:///etc/passwd") << false << true;
    // Nothing would bring a hidden window back: it is minimised.
    QTest::newRow("no notification area") << QByteArray("http://dl.example/losmark") << true << false;
  }
  void downloadOpensOnlyAWebAddress() {
    QFETCH(QByteArray, line1);
    QFETCH(bool, opened);
    QFETCH(bool, area);
    FakeServer server;
    const QByteArray body = line1 + "\r\n1.0.1.3\r\n";
    server.reply = httpReply("200 OK", body, body.size());
    qputenv("LOSMARK_WEB_HOST", server.host());
    Program program;
    // Set before the click, because it decides between hiding and minimising.
    program.tray.area = area;
    TForm4& window = *program.form4();
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(window.ui->Button1->isEnabled(), 5000);
    window.ui->Button1->click();
    QCOMPARE(program.browser.opened, opened ? QStringList{QString::fromLatin1(line1)} : QStringList());
    // After an opened address the window is hidden with a notification area and minimised without
    // one. After a refused address it is neither, and Label2 shows the error.
    QCOMPARE(window.isHidden(), opened && area);
    QCOMPARE(window.isMinimized(), opened && !area);
    if (!opened) QCOMPARE(window.ui->Label2->text(), kError);
    QCOMPARE(window.ui->Label1->text(), QStringLiteral("Standard-Browser wird geöffnet"));
    QVERIFY(QFile::exists(window.UpdateTempFile));  // goes only at closing
    qunsetenv("LOSMARK_WEB_HOST");
  }

  // A slow reply: "Schließen" and a close by the frame both stop it, delete the reply and
  // leave nothing for the next showing.
  void closingAbortsARunningDownload() {
    for (const bool byButton : {true, false}) {
      FakeServer server;
      // 5 of 100 announced bytes arrive and the connection stays open, so the download is still
      // running when the window closes.
      server.reply = httpReply("200 OK", "x\n9.9", 100);
      server.hold = true;
      qputenv("LOSMARK_WEB_HOST", server.host());
      Program program;
      TForm4& window = *program.form4();
      window.show();
      QTRY_VERIFY_WITH_TIMEOUT(!window.ui->Label2->isHidden(), 5000);  // progress arrived
      QCOMPARE(window.ui->ProgressBar1->maximum(), 100);
      const QString temp = window.UpdateTempFile;
      QVERIFY(QFile::exists(temp));
      if (byButton) {
        window.ui->Button2->click();
      } else {
        window.close();
      }
      QVERIFY(window.isHidden());
      QVERIFY(!QFile::exists(temp));
      QVERIFY(!window.HTTPGet1->running());
      // The handler reads `drop` when a request is complete, so it applies to the next connection
      // although the server has already answered one.
      server.drop = true;  // the next showing fails at once
      window.show();
      // Late bytes on the old connection: the new showing must still end in its own error, with
      // Label3 hidden, and take up nothing of the first reply.
      for (QTcpSocket* client : server.clients) client->write(QByteArray(100, 'y'));
      QTRY_COMPARE_WITH_TIMEOUT(window.ui->Label2->text(), kError, 5000);
      QVERIFY(window.ui->Label3->isHidden());
      window.close();
      qunsetenv("LOSMARK_WEB_HOST");
    }
  }

  void normalReplyFromPythonsServer() {
    QTemporaryDir root;
    // The directory and file name must match the path the window requests, /updates/losmark.upd.
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("updates")));
    QFile upd(root.filePath(QStringLiteral("updates/losmark.upd")));
    QVERIFY(upd.open(QIODevice::WriteOnly));
    upd.write("http://dl.example/losmark-1.0.1.3\r\n1.0.1.3\r\n");
    // Writes out the buffered text, so that the server finds the complete file.
    upd.close();
    QTcpServer probe;  // a free port for the server
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port),
                                             QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("--directory"), root.path()});
    QVERIFY(python.waitForStarted());
    // waitForStarted() only tells that the process runs, not that it listens yet. The lambda is
    // called again on each try until a connection succeeds.
    QTRY_VERIFY_WITH_TIMEOUT(
        [port] {
          QTcpSocket s;
          s.connectToHost(QHostAddress::LocalHost, port);
          return s.waitForConnected(200);
        }(),
        10000);
    qputenv("LOSMARK_WEB_HOST", "127.0.0.1:" + QByteArray::number(port));
    Program program;
    TForm4& window = *program.form4();
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(!window.ui->Label4->isHidden(), 5000);
    QCOMPARE(window.ui->Label4->text(), QStringLiteral("Eine neuere Version ist verfügbar"));
    // value(0) gives an empty text when there is no line, so a missing entry fails the comparison
    // instead of ending the program.
    QCOMPARE(window.UpdateInfo.value(0), QStringLiteral("http://dl.example/losmark-1.0.1.3"));
    window.close();
    qunsetenv("LOSMARK_WEB_HOST");
    // Stopped before `root` goes out of scope and deletes the directory being served.
    python.terminate();
    python.waitForFinished();
  }
};

// Creates the QApplication and runs the private slots. The .moc include below is needed because
// the Q_OBJECT class stands in a .cpp file.
QTEST_MAIN(UpdateWindowTest)
#include "tst_update_window.moc"
