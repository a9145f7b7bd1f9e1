/*
 * Downloads a small text file with version information, compares its version with the running one
 * and offers the download page in the browser. Each real showing starts a fresh request into a
 * temporary folder; the signals of HTTPGet1 then drive the labels, the bar and the download
 * button. UpdateInfo carries the reply's lines from DoneFile to Button1Click. Closing aborts the
 * request, deletes the temporary file and brings the main dialog back.
 */
#include "losmark/app/update_window.h"

#include "ui_update_window.h"

#include "losmark/app/dialog_frame.h"
#include "losmark/app/dialogs.h"
#include "losmark/app/maker.h"
#include "losmark/app/open_in_browser.h"
#include "losmark/app/platform/http_get.h"
#include "losmark/app/settings_access.h"
#include "losmark/app/main_dialog.h"
#include "losmark/app/tray_window.h"
#include "losmark/app/version.h"
#include "losmark/core/errors.h"
#include "losmark/core/settings_file.h"
#include "losmark/core/settings_ini.h"
#include "losmark/core/update_info.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

namespace losmark {

namespace {

const QString kErrorText = QStringLiteral("Ein Fehler ist aufgetretten ... abgebrochen");

}  // namespace

TForm4::TForm4(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm4>()), HTTPGet1(new platform::THTTPGet(this)), ctx_(ctx) {
  ui->setupUi(this);
  UseDialogFrame(this, Qt::WindowStaysOnTopHint);
  hideLabels();
  connect(HTTPGet1, &platform::THTTPGet::Progress, this, &TForm4::HTTPGet1Progress);
  connect(HTTPGet1, &platform::THTTPGet::DoneFile, this, &TForm4::HTTPGet1DoneFile);
  connect(HTTPGet1, &platform::THTTPGet::Error, this, &TForm4::HTTPGet1Error);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
}

TForm4::~TForm4() {
  // Disconnected before the abort, so no signal from it can call into a window that is being
  // destroyed.
  HTTPGet1->disconnect(this);
  HTTPGet1->Abort();
  removeTempFile();
}

void TForm4::hideLabels() {
  for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3, ui->Label4}) label->hide();
}

void TForm4::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for example on restoring a minimised window;
  // they must not start another check.
  if (!event->spontaneous()) FormShow();
}

void TForm4::FormShow() {
  setWindowTitle(BuildCaption());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  StayAbove(this, ctx_.Form2);
  if (HTTPGet1->running()) return;  // shown again after "Download": the check is done
  hideLabels();
  ui->ProgressBar1->setMaximum(100);
  ui->ProgressBar1->setValue(0);
  // Stays disabled until HTTPGet1DoneFile has found a newer version.
  ui->Button1->setEnabled(false);
  UpdateInfo.clear();
  removeTempFile();
  // A private folder: nobody else can put a link in the reply's place.
  tempFolder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/losmark-XXXXXX"));
  // If the folder could not be created the path stays empty, which removeTempFile takes as no file
  // to delete.
  UpdateTempFile = tempFolder_->isValid() ? tempFolder_->filePath(QStringLiteral("~losmark.bak")) : QString();
  ui->Label1->setText(QStringLiteral("Verbindung ins Internet wird aufgebaut"));
  ui->Label2->setText(QStringLiteral("Update-Informationen werden abgefragt"));
  ui->Label1->show();
  HTTPGet1->URL = MakerWebHost() + QStringLiteral("/updates/losmark.upd");
  HTTPGet1->FileName = UpdateTempFile;
  HTTPGet1->GetFile();
}

void TForm4::HTTPGet1Progress(qint64 totalSize, qint64 received) {
  // Stays hidden until the first progress report, which showError uses to tell how far the request
  // came.
  ui->Label2->show();
  // The bar counts in int; the sizes keep their proportion.
  const int shift = totalSize > 0x3FFFFFFF ? 10 : 0;
  // For 3,000,000,000 bytes the shift is 10 and the maximum 2,929,687, which fits an int; up to
  // 1,073,741,823 bytes are counted unscaled.
  ui->ProgressBar1->setMaximum(int(totalSize >> shift));
  ui->ProgressBar1->setValue(int(received >> shift));
}

void TForm4::showError() {
  // Before any progress the error takes the place of Label2; later it goes to Label3, so the text
  // already showing stays.
  QLabel* label = ui->Label2->isHidden() ? ui->Label2 : ui->Label3;
  label->setText(kErrorText);
  label->show();
}

void TForm4::HTTPGet1DoneFile() {
  std::string text;
  LoadFileToString(QFile::encodeName(UpdateTempFile).toStdString(), text);
  UpdateInfo.clear();
  for (const std::string& line : SplitSettingsText(text)) UpdateInfo.append(Text(line));
  if (UpdateInfo.size() < 2) {
    showError();
    return;
  }
  ui->Label3->setText(QStringLiteral("Folgende Version ist verfügbar: ") + UpdateInfo[1]);
  ui->Label3->show();
  try {
    // Throws ConversionError when a version cannot be read as numbers. Label4 then stays hidden
    // and the download button disabled.
    if (IsNewerVersion(Bytes(UpdateInfo[1]), Bytes(FullVersion()))) {
      ui->Label4->setText(QStringLiteral("Eine neuere Version ist verfügbar"));
      ui->Button1->setEnabled(true);
    } else {
      ui->Label4->setText(QStringLiteral("Keine neuere Version vorhanden"));
    }
    ui->Label4->show();
  } catch (const ConversionError& error) {
    ShowException(*ctx_.dialogs, this, error);
  }
}

void TForm4::HTTPGet1Error() { showError(); }

void TForm4::Button1Click() {
  hideLabels();
  ui->ProgressBar1->setValue(0);
  ui->Label1->setText(QStringLiteral("Standard-Browser wird geöffnet"));
  ui->Label1->show();
  if (UpdateInfo.size() <= 1) return;
  // The address comes from the reply, so it must pass IsWebAddress before the browser gets it. An
  // empty result from OpenInBrowser means failure and leads to the error text below.
  if (IsWebAddress(Bytes(UpdateInfo[0])) && !OpenInBrowser(ctx_, UpdateInfo[0]).isEmpty()) {
    HideBehindTrayIcon(ctx_, this);
    return;
  }
  ui->Label2->setText(kErrorText);
  ui->Label2->show();
}

void TForm4::Button2Click() {
  HTTPGet1->Abort();
  close();
}

void TForm4::closeEvent(QCloseEvent* event) {
  // Whatever closes the window also ends its download: its events must not reach the
  // next showing.
  {
    // Lives only in this block, so the signals of the next download arrive again.
    const QSignalBlocker blocker(HTTPGet1);
    HTTPGet1->Abort();
  }
  removeTempFile();
  UpdateInfo.clear();
  if (ctx_.Form2) ShowNormalAndActive(ctx_.Form2);
  event->accept();
}

// The file goes before its folder, whose object removes the directory when destroyed. A second
// call in a row does nothing, as path and pointer are then empty.
void TForm4::removeTempFile() {
  if (!UpdateTempFile.isEmpty()) QFile::remove(UpdateTempFile);
  UpdateTempFile.clear();
  tempFolder_.reset();
}

}  // namespace losmark
