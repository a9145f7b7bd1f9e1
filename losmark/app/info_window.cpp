/*
 * Shows the licence text or the program information, two pages of one stack, above the disabled
 * main dialog. HideMemo switches to the information page; closing switches back to the licence and
 * enables the main dialog again. The mail label opens a mailto link through the browser service.
 */
#include "losmark/app/info_window.h"

#include "ui_info_window.h"

#include "losmark/app/dialog_frame.h"
#include "losmark/app/artwork.h"
#include "losmark/app/maker.h"
#include "losmark/app/open_in_browser.h"
#include "losmark/app/main_dialog.h"
#include "losmark/app/version.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStackedLayout>
#include <QUrl>

namespace losmark {

namespace {

// Holds UTF-8 umlauts, so it has to be read with fromUtf8, not fromLatin1.
const char kLicence[] =
    "Lizenzvertrag\n"
    "\n"
    "1. Rechte\n"
    "Sie dürfen Losmark kostenlos auf beliebig vielen Rechnern installieren und benutzen, "
    "privat wie geschäftlich. Sie dürfen das unveränderte Programm weitergeben, sofern Sie "
    "dafür kein Entgelt verlangen.\n"
    "\n"
    "2. Einschränkungen\n"
    "Das Programm darf nicht verändert, zerlegt oder in Teilen weitergegeben werden. Es wird "
    "ohne Gewähr geliefert; für Schäden durch seinen Gebrauch oder durch verlorene Kennwörter "
    "wird keine Haftung übernommen.\n"
    "\n"
    "3. Urheberrecht\n"
    "Losmark ist urheberrechtlich geschützt. Alle Rechte, die dieser Vertrag nicht ausdrücklich "
    "einräumt, bleiben beim Hersteller.\n";

}  // namespace

TForm5::TForm5(AppContext& ctx, QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm5>()), ctx_(ctx) {
  ui->setupUi(this);
  UseDialogFrame(this, Qt::WindowStaysOnTopHint);
  ui->Memo1->setPlainText(QString::fromUtf8(kLicence));
  ui->Image1->setPixmap(ProgramIcon().pixmap(64, 64));
  ui->Label7->setText(QString::fromLatin1(kMakerMail));
  ui->Label7->installEventFilter(this);
  // Keys reach the window before its controls.
  installEventFilter(this);
  // Covers the controls that exist after setupUi. Installing the filter on Label7 a second time
  // only moves it, so a click is still handled once.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  connect(ui->Button1, &QPushButton::clicked, this, &QWidget::close);
}

TForm5::~TForm5() = default;

void TForm5::HideMemo() { ui->stackInfo->setCurrentWidget(ui->Panel1); }

QString TForm5::MailLink() {
  // The listed characters keep the link's structure; the spaces in the subject become %20, as in
  // Nachricht%20von%20Losmark-Nutzer.
  return QString::fromLatin1(
      QUrl::toPercentEncoding(QStringLiteral("mailto:") + QString::fromLatin1(kMakerMail) +
                                  QStringLiteral("?subject=Nachricht von Losmark-Nutzer"),
                              ":@?=-."));
}

void TForm5::Label7Click() { OpenInBrowser(ctx_, MailLink()); }

void TForm5::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for instance on restoring a minimised window;
  // centring again would then undo the user's placement.
  if (event->spontaneous()) return;
  setWindowTitle(BuildCaption());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  StayAbove(this, ctx_.Form2);
  if (ctx_.Form2) ctx_.Form2->setEnabled(false);
}

void TForm5::closeEvent(QCloseEvent* event) {
  // The window object is reused, so the next opening starts with the licence unless HideMemo is
  // called.
  ui->stackInfo->setCurrentWidget(ui->Memo1);
  if (ctx_.Form2) ctx_.Form2->setEnabled(true);
  event->accept();
}

bool TForm5::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->Label7 && event->type() == QEvent::MouseButtonRelease) {
    Label7Click();
    return true;
  }
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == this || isAncestorOf(widget))) {
      // Goes through closeEvent like Button1, so Escape enables the main dialog too.
      close();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace losmark
