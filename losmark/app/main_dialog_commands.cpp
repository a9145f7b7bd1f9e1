// The main dialog's settings and help commands: delete all, desktop shortcut, uninstall,
// the side windows, help and the maker's pages.

#include "losmark/app/main_dialog.h"

#include "ui_main_dialog.h"

#include "losmark/app/artwork.h"
#include "losmark/app/desktop_link.h"
#include "losmark/app/dialog_frame.h"
#include "losmark/app/dialogs.h"
#include "losmark/app/maker.h"
#include "losmark/app/open_in_browser.h"
#include "losmark/app/platform/launcher.h"
#include "losmark/app/settings_access.h"
#include "losmark/app/tray_window.h"
#include "losmark/app/uninstall_script.h"
#include "losmark/app/password_list_window.h"
#include "losmark/app/update_window.h"
#include "losmark/app/info_window.h"
#include "losmark/app/version.h"
#include "losmark/core/errors.h"
#include "losmark/core/settings_file.h"
#include "losmark/core/settings_state.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>

#include <cerrno>

namespace losmark {

namespace {

const QString kAchtung = QStringLiteral("Achtung");

// Anchors of the help pages by tab.
QString anchorOfTab(int index) {
  // The cases follow the order of the tabs in the form, so moving a tab means moving its anchor.
  // Another index, such as -1 for no tab, gives an empty anchor and thus the top of the help page.
  switch (index) {
    case 0: return QStringLiteral("Kennwort-Verwaltung");
    case 1: return QStringLiteral("Name-/Kennwortgenerator");
    case 2: return QStringLiteral("Einstellungen");
    case 3: return QStringLiteral("Hilfe/Info");
    default: return {};
  }
}

// Double-clicks on a label: it has no signal of its own.
class DoubleClickFilter : public QObject {
 public:
  // The parent owns the filter; the action may use the dialog because the filter is destroyed
  // along with it.
  DoubleClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      action_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

}  // namespace

void TForm2::connectCommands() {
  ui->Label20->setText(MakerWebHost());
  ui->Image2->setPixmap(ProgramIcon().pixmap(48, 48));
  // Qt does not take ownership of an installed filter, so the dialog is given as its parent.
  ui->Image2->installEventFilter(new DoubleClickFilter(this, [this] { Image2DblClick(); }));
  ui->Label20->setTextFormat(Qt::PlainText);
  connect(ui->Button10, &QPushButton::clicked, this, &TForm2::Button10Click);
  connect(ui->Button18, &QPushButton::clicked, this, &TForm2::Button18Click);
  connect(ui->Button9, &QPushButton::clicked, this, &TForm2::Button9Click);
  // The side windows are created after this dialog, so their pointers are read at the click and
  // not while connecting.
  connect(ui->Button12, &QPushButton::clicked, this, [this] {
    if (ctx_.Form3) ctx_.Form3->show();
  });
  connect(ui->Button13, &QPushButton::clicked, this, [this] {
    hide();
    if (ctx_.Form4) ctx_.Form4->show();
  });
  connect(ui->Button14, &QPushButton::clicked, this, &TForm2::Button14Click);
  connect(ui->Button15, &QPushButton::clicked, this, [this] {
    if (ctx_.Form5) ctx_.Form5->show();
  });
  connect(ui->Button16, &QPushButton::clicked, this, &TForm2::Button16Click);
  connect(ui->Button17, &QPushButton::clicked, this, &TForm2::Button17Click);
  connect(ui->Button19, &QPushButton::clicked, this, &TForm2::Button19Click);
  // The constructor has installed this filter already. Qt keeps it once and only moves it to the
  // front, so a click still runs the command once.
  ui->Label20->installEventFilter(this);
  connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    // The help file may have come or gone since FormShow, so its caption is worked out again
    // whenever the help tab opens.
    if (ui->PageControl1->widget(index) != ui->TabSheet4) return;
    ui->Button14->setText(QFileInfo::exists(ctx_.programFolder + QStringLiteral("/hilfe.htm"))
                              ? QStringLiteral("Hilfe [offline verfügbar]")
                              : QStringLiteral("Hilfe [online verfügbar]"));
  });
}

// The counterpart of setEnabled(false) before a question or message. A dialog left disabled would
// ignore Enter, Escape and its close button.
void TForm2::enableAndShow() {
  setEnabled(true);
  ShowNormalAndActive(this);
}

void TForm2::Button10Click() {
  setEnabled(false);
  const bool yes = ctx_.dialogs->question(
      this, kAchtung, QStringLiteral("Sollen wirklich alle Einstellungen und alle Einträge gelöscht werden?"));
  if (yes) {
    // setSavingControls enables this button only while saving is off, so the box handlers
    // triggered below do not write their options back into the erased sections.
    for (const QString& section : {kOptions, kUserNames, kTemplates, kInfoTexts}) SettingsIni.EraseSection(Bytes(section));
    ui->ComboBox1->setEditText(QString());
    ui->CheckBox4->setChecked(false);
    ui->ComboBox3->setEditText(QString());
    ui->CheckBox5->setChecked(false);
    ui->Edit2->clear();
    ui->Edit1->clear();
    ui->CheckBox3->setChecked(false);
    ui->ComboBox2->setEditText(QString());
    ui->CheckBox1->setChecked(false);
    ui->Edit4->clear();
    for (QCheckBox* box : {ui->CheckBox2, ui->CheckBox6, ui->CheckBox7, ui->CheckBox8, ui->CheckBox10}) box->setChecked(false);
    ui->CheckBox11->setChecked(false);
    // If the box was ticked, its handler also removes the autostart entry.
    ui->CheckBox12->setChecked(false);
    ui->CheckBox13->setChecked(false);
    // 4 and 12 are also what FormShow shows when no lengths are stored.
    ui->Edit5->setText(QStringLiteral("4"));
    ui->Edit6->setText(QStringLiteral("12"));
    ui->Edit3->clear();
    ui->Edit7->clear();
    // The countdown's fields are empty by now, so it is stopped as well.
    Button11Click();
    ReloadEntryLists();
    SaveSettings = 0;
  }
  enableAndShow();
}

void TForm2::Button18Click() { CreateDesktopLink(ctx_.programPath); }

void TForm2::CreateDesktopLink(const QString& target) {
  const QString caption = QStringLiteral("Losmark ") + ShortVersion();
  const QString folder = ctx_.desktopFolder;
  const QString link = DesktopLinkPath(folder);
  // An existing link is left as it is, whatever it points to.
  if (!folder.isEmpty() && QFileInfo::exists(link)) {
    setEnabled(false);
    ctx_.dialogs->message(this, caption, QStringLiteral("Eine Verknüpfung auf dem Desktop ist bereits vorhanden."));
    enableAndShow();
    return;
  }
  // No desktop folder: the command ends without a word.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  // A failed write is reported here and ends the command, so the success message below appears
  // only once the link is written.
  try {
    WriteDesktopLink(link, target);
  } catch (const InOutError& error) {
    ShowException(*ctx_.dialogs, this, error);
    enableAndShow();
    return;
  }
  setEnabled(false);
  ctx_.dialogs->message(this, caption, QStringLiteral("Eine Verknüpfung auf dem Desktop wurde erstellt."));
  enableAndShow();
}

void TForm2::Button9Click() {
  setEnabled(false);
  if (!ctx_.dialogs->question(this, kAchtung,
                              QStringLiteral("Soll Losmark ") + ShortVersion() +
                                  QStringLiteral(" wirklich von der Festplatte entfernt werden?"))) {
    enableAndShow();
    return;
  }
  // Ticking and clearing the box writes and then deletes the autostart entry.
  ui->CheckBox12->setChecked(true);
  // Clearing runs the handler only if the box was ticked, which the line above makes certain. So
  // the entry is deleted whatever the box showed before.
  ui->CheckBox12->setChecked(false);
  if (!ctx_.desktopFolder.isEmpty()) QFile::remove(DesktopLinkPath(ctx_.desktopFolder));

  const QString script = UninstallScriptPath(ctx_.programPath);
  // Written before the settings question, so a failure stops with the settings file still in
  // place. The autostart entry and the desktop link are already gone by then.
  try {
    WriteUninstallScript(script);
  } catch (const InOutError& error) {
    ShowException(*ctx_.dialogs, this, error);
    enableAndShow();
    return;
  }
  // The folder is passed as bytes in the file system's encoding, and the resulting path is turned
  // back into a QString for Qt's file functions.
  const QString settings = QString::fromStdString(SettingsFilePath(QFile::encodeName(ctx_.programFolder).toStdString()).string());
  if (QFileInfo::exists(settings) &&
      ctx_.dialogs->question(this, kAchtung, QStringLiteral("Soll die Konfigurationsdatei auch gelöscht werden?"))) {
    QFile::remove(settings);
  }
  if (!ctx_.launcher) return;
  // The shell takes the first item as the script to run; the script then sees the program's path
  // as $1, its own path as $2 and the process number as $3. It has to start before endProgram.
  ctx_.launcher->startDetached(QStringLiteral("/bin/sh"), {script, ctx_.programPath, script,
                                                           QString::number(QCoreApplication::applicationPid())});
  ctx_.launcher->endProgram();
}

QString TForm2::HelpAddress(const QString& anchor) const {
  const QString local = ctx_.programFolder + QStringLiteral("/hilfe.htm");
  if (QFileInfo::exists(local)) {
    // QUrl encodes what an address cannot hold, so a blank in the folder name becomes %20.
    QUrl url = QUrl::fromLocalFile(local);
    if (!anchor.isEmpty()) url.setFragment(anchor);
    return url.toString(QUrl::FullyEncoded);
  }
  QString online = MakerAddress(QStringLiteral("/losmark/hilfe.htm"));
  // Added without encoding, which suits the anchors of anchorOfTab: they contain neither blanks
  // nor umlauts. A new anchor with such characters would need encoding here.
  if (!anchor.isEmpty()) online += u'#' + anchor;
  return online;
}

void TForm2::Button14Click() {
  OpenInBrowser(ctx_, HelpAddress(QString()));
  HideBehindTrayIcon(ctx_, this);
}

void TForm2::Button19Click() {
  // The third tab has index 2 and so opens the help at "Einstellungen".
  OpenInBrowser(ctx_, HelpAddress(anchorOfTab(ui->PageControl1->currentIndex())));
  HideBehindTrayIcon(ctx_, this);
}

QString TForm2::FeedbackAddress() {
  // The text the program hands on, without its quotes; the blanks 0xA0 as the browser
  // expects them in an address.
  return QStringLiteral("http://") + MakerWebHost() + QStringLiteral("\\form.htm#Losmark%A0") + ShortVersion() +
         QStringLiteral(":%A0Problem-/Fehlermeldung");
}

void TForm2::Button16Click() { OpenInBrowser(ctx_, FeedbackAddress()); }

void TForm2::Button17Click() { OpenInBrowser(ctx_, MakerAddress(QStringLiteral("/losmark/faq.htm"))); }

void TForm2::Label20Click() { OpenInBrowser(ctx_, MakerAddress()); }

void TForm2::Image2DblClick() {
  if (!ctx_.Form5) return;
  // Done before the window is shown, so it opens on the contact card; Button15 shows the same
  // window without this step.
  ctx_.Form5->HideMemo();
  ctx_.Form5->show();
}

}  // namespace losmark
