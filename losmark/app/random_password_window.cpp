/*
 * Offers a choice between one random password for the main dialog and a text file with a whole
 * series. Showing the window loads the stored choice, file name and count and disables the main
 * dialog; closing stores the name and count if settings are to be saved and enables the main
 * dialog again. The passwords themselves come from the main dialog's generator, and its length
 * fields feed the size estimate. A series is generated in memory first and then written in one go.
 */
#include "losmark/app/random_password_window.h"

#include "ui_main_dialog.h"
#include "ui_random_password_window.h"

#include "losmark/app/dialog_frame.h"
#include "losmark/app/dialogs.h"
#include "losmark/app/settings_access.h"
#include "losmark/app/main_dialog.h"
#include "losmark/core/default_paths.h"
#include "losmark/core/errors.h"
#include "losmark/core/number_text.h"
#include "losmark/core/settings_file.h"
#include "losmark/core/settings_state.h"

#include <cerrno>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>

namespace losmark {

namespace {

constexpr int kMaxPasswords = 30000;

QString defaultFile() { return QFile::decodeName(DefaultRandomPasswordFile().c_str()); }

std::filesystem::path localPath(const QString& name) { return QFile::encodeName(name).toStdString(); }

}  // namespace

TForm6::TForm6(AppContext& ctx, QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm6>()), ctx_(ctx) {
  ui->setupUi(this);
  UseDialogFrame(this);
  ui->UpDown1->setRange(0, kMaxPasswords);
  ui->Edit1->setText(defaultFile());
  // Set by hand, since the connection that keeps it in step with Edit1 is made only below.
  dialogFileName_ = ui->Edit1->text();

  connect(ui->RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
    // The button being switched off emits toggled as well; only the one switched on acts.
    if (!on) return;
    EnableFileControls();
    if (SaveSettings == 1) WriteText(kOptions, QStringLiteral("ZufallInDatei"), QStringLiteral("1"));
  });
  connect(ui->RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
    if (!on) return;
    DisableFileControls();
    if (SaveSettings == 1) WriteText(kOptions, QStringLiteral("ZufallInDatei"), QStringLiteral("0"));
  });
  connect(ui->Edit2, &QLineEdit::textChanged, this, &TForm6::Edit2Change);
  // Goes through the text field, so that Edit2Change() applies the limit and renews the estimate
  // for clicks too.
  connect(ui->UpDown1, &UpDown::clicked, this, [this] { ui->Edit2->setText(QString::number(ui->UpDown1->position())); });
  connect(ui->Edit1, &QLineEdit::textChanged, this, [this](const QString& text) { dialogFileName_ = text; });
  connect(ui->Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm6::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &QWidget::close);
}

TForm6::~TForm6() = default;

void TForm6::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for instance on restoring a minimised
  // window. Loading the settings then would overwrite what the user has entered.
  if (!event->spontaneous()) FormShow();
}

void TForm6::FormShow() {
  StayAbove(this, ctx_.Form2);
  if (ctx_.Form2) ctx_.Form2->setEnabled(false);
  if (ReadText(kOptions, QStringLiteral("ZufallInDatei"), QStringLiteral("0")) == QStringLiteral("1")) {
    ui->RadioButton2->setChecked(true);
    // Called explicitly because setChecked() emits toggled only when the state changes.
    EnableFileControls();
  } else {
    ui->RadioButton1->setChecked(true);
    DisableFileControls();
  }
  ui->ProgressBar1->setMinimum(0);
  ui->ProgressBar1->setValue(0);
  ui->Edit1->setText(ReadText(kOptions, QStringLiteral("ZufallDatei"), defaultFile()));
  ui->Edit2->setText(ReadText(kOptions, QStringLiteral("ZufallWert"), QStringLiteral("0")));
  // An unchanged count emits no textChanged, yet the lengths in the main dialog may have changed
  // since the last showing.
  updateSizeEstimate();
}

void TForm6::EnableFileControls() {
  for (QWidget* w : std::initializer_list<QWidget*>{ui->Edit1, ui->Edit2, ui->UpDown1, ui->Button1}) w->setEnabled(true);
  ui->Edit1->setStyleSheet(QString());
  ui->Edit2->setStyleSheet(QString());
}

void TForm6::DisableFileControls() {
  for (QWidget* w : std::initializer_list<QWidget*>{ui->Edit1, ui->Edit2, ui->UpDown1, ui->Button1}) w->setEnabled(false);
  const QString silver = QStringLiteral("background-color: rgb(192, 192, 192);");
  ui->Edit1->setStyleSheet(silver);
  ui->Edit2->setStyleSheet(silver);
}

void TForm6::Edit2Change() {
  try {
    // Setting the text runs this method again through textChanged: 40000 becomes 30000, the inner
    // call sets position and estimate, and the outer one then repeats both with the same value.
    if (DigitsToInt(Bytes(ui->Edit2->text())) > kMaxPasswords) ui->Edit2->setText(QString::number(kMaxPasswords));
    ui->UpDown1->setPosition(DigitsToInt(Bytes(ui->Edit2->text())));
    updateSizeEstimate();
  } catch (const ConversionError& error) {
    ShowException(*ctx_.dialogs, this, error);
  }
}

void TForm6::updateSizeEstimate() {
  if (!ctx_.Form2) return;
  try {
    const long long minimum = DigitsToInt(Bytes(ctx_.Form2->ui->Edit5->text()));
    const long long maximum = DigitsToInt(Bytes(ctx_.Form2->ui->Edit6->text()));
    const long long count = DigitsToInt(Bytes(ui->Edit2->text()));
    // Mean length plus two bytes for the line end, times the count: lengths 8 to 12 and 100
    // passwords give (10 + 2) * 100 = 1200. The mean is rounded down.
    const long long bytes = ((minimum + maximum) / 2 + 2) * count;
    ui->Label2->setText(QStringLiteral("Voraussichtliche Dateigröße: ca. %1 Bytes").arg(bytes));
  } catch (const ConversionError& error) {
    ShowException(*ctx_.dialogs, this, error);
  }
}

SaveDialogRequest TForm6::fileDialogRequest() const {
  return {dialogFileName_, QFile::decodeName(DefaultRandomPasswordFolder().c_str()),
          QStringLiteral("Alle Dateien anzeigen (*)")};
}

void TForm6::Button1Click() {
  if (const auto name = ctx_.dialogs->saveFileName(this, fileDialogRequest())) ui->Edit1->setText(*name);
}

void TForm6::Button2Click() {
  if (!ctx_.Form2) return;
  try {
    if (ui->RadioButton1->isChecked()) {
      ctx_.Form2->ui->Edit7->setText(ctx_.Form2->GenerateRandomPassword());
    } else if (!writePasswordFile()) {
      return;  // the user gave up choosing a file; the window stays open
    }
  } catch (const ConversionError& error) {
    // writePasswordFile() may have disabled the window before the exception.
    setEnabled(true);
    ShowException(*ctx_.dialogs, this, error);
    return;
  }
  close();
}

bool TForm6::writePasswordFile() {
  const int count = DigitsToInt(Bytes(ui->Edit2->text()));
  // A maximum of 0 would turn the bar into a busy indicator.
  ui->ProgressBar1->setMaximum(qMax(count, 1));
  setEnabled(false);
  // The file is not touched until the series is complete, so an exception while generating leaves
  // its old content in place.
  QString text;
  for (int i = 0; i < count; ++i) {
    text += ctx_.Form2->GenerateRandomPassword();
    text += QStringLiteral("\r\n");
    ui->ProgressBar1->setValue(i + 1);
    // Lets the window repaint after every 500 passwords, without taking clicks or keys.
    if (i % 500 == 499) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  if (!createFileAskingForName()) {
    setEnabled(true);
    return false;
  }
  // A series that could not be written (a full disk, say) is reported, not taken for done.
  if (!text.isEmpty() && !SaveStringToFile(localPath(ui->Edit1->text()), Bytes(text), false)) {
    // errno is read before the calls below can change it.
    const InOutError error(errno);
    setEnabled(true);
    ShowException(*ctx_.dialogs, this, error);
    return false;
  }
  return true;
}

// Creates (mode 0600) or empties the file of Edit1; when that fails the file dialog
// asks for another name, until one works or the user cancels.
bool TForm6::createFileAskingForName() {
  while (!CreateOrEmptyFile(localPath(ui->Edit1->text()))) {
    const auto name = ctx_.dialogs->saveFileName(this, fileDialogRequest());
    if (!name) return false;
    ui->Edit1->setText(*name);
  }
  return true;
}

void TForm6::closeEvent(QCloseEvent* event) {
  if (SaveSettings == 1) {
    WriteText(kOptions, QStringLiteral("ZufallDatei"), ui->Edit1->text());
    WriteText(kOptions, QStringLiteral("ZufallWert"), ui->Edit2->text());
  }
  // After a written series the window is still disabled; without this it would come up unusable
  // the next time.
  setEnabled(true);
  if (ctx_.Form2) ctx_.Form2->setEnabled(true);
  event->accept();
}

}  // namespace losmark
