/*
 * Builds and takes down a set of windows around test doubles and lets tests look at the result.
 * Program fills one context with pointers to its own members and hands it to each window, so that
 * service calls land in doubles a test can read. The settings object and the saving switch outlive
 * a fixture, which is why both ends reset them. Separate helpers turn the settings file into plain
 * lines and back, find cut captions and read permission bits.
 */
#include "fakes.h"

#include "losmark/app/tray_window.h"
#include "losmark/app/main_dialog.h"
#include "losmark/app/password_list_window.h"
#include "losmark/app/update_window.h"
#include "losmark/app/info_window.h"
#include "losmark/app/random_password_window.h"
#include "losmark/app/entries_window.h"
#include "losmark/core/cp1252.h"
#include "losmark/core/settings_file.h"
#include "losmark/core/settings_state.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <sys/stat.h>

namespace losmark::testing {

// Notes whether the parent window was enabled at the time of the call; a box without a parent
// counts as enabled.
void FakeDialogs::message(QWidget* parent, const QString& caption, const QString& text) {
  messages.append({caption, text, parent ? parent->isEnabled() : true});
}

bool FakeDialogs::question(QWidget* parent, const QString& caption, const QString& text) {
  questions.append({caption, text, parent ? parent->isEnabled() : true});
  return answers.isEmpty() ? false : answers.takeFirst();
}

// The services are set before the first window, since each constructor receives the context. A
// constructor can't rely on the pointers to windows created after its own.
Program::Program() {
  SettingsIni.Clear();
  SaveSettings = 0;
  ctx.programFolder = folder.path();
  ctx.programPath = folder.path() + QStringLiteral("/Losmark");
  ctx.singleInstance = &singleInstance;
  ctx.registry = &registry;
  ctx.browser = &browser;
  ctx.tray = &tray;
  ctx.hotKeys = &hotKeys;
  ctx.keyTyper = &typer;
  ctx.dialogs = &dialogs;
  ctx.launcher = &launcher;
  ctx.desktopFolder = folder.path() + QStringLiteral("/Desktop");
  ctx.random = &random;
  ctx.Form1 = new TForm1(ctx);
  ctx.Form2 = new TForm2(ctx);
  ctx.Form3 = new TForm3(ctx);
  ctx.Form4 = new TForm4(ctx);
  ctx.Form5 = new TForm5(ctx);
  ctx.Form7 = new TForm7(ctx);
  ctx.Form6 = new TForm6(ctx);
}

// The windows are deleted in reverse order of creation, while the doubles still exist: members are
// destroyed only after this body. Clearing the settings last also drops anything a window leaves
// there while closing.
Program::~Program() {
  delete ctx.Form6;
  delete ctx.Form7;
  delete ctx.Form5;
  delete ctx.Form4;
  delete ctx.Form3;
  delete ctx.Form2;
  delete ctx.Form1;
  SettingsIni.Clear();
  SaveSettings = 0;
}

// The last line gets its CR LF too, so reading the file back yields one more, empty element: "a"
// returns as "a" and "".
void Program::writeSettingsFile(const QStringList& lines) const {
  std::string text;
  for (const QString& line : lines) text += Cp1252FromQString(line) + "\r\n";
  QFile file(settingsFile());
  file.open(QIODevice::WriteOnly);
  const std::string scrambled = ScrambleText(text);
  file.write(scrambled.data(), qint64(scrambled.size()));
}

QStringList Program::readSettingsFile() const {
  QFile file(settingsFile());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray raw = file.readAll();
  // The explicit length keeps a zero byte among the scrambled bytes from cutting the text short.
  QString text = QStringFromCp1252(UnscrambleText(std::string_view(raw.constData(), size_t(raw.size()))));
  QStringList lines = text.split(QStringLiteral("\r\n"));
  return lines;
}

QStringList CutTexts(const QWidget* window) {
  QStringList cut;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    const auto* label = qobject_cast<QLabel*>(widget);
    const auto* button = qobject_cast<QAbstractButton*>(widget);
    // A widget that is neither label nor button gets an empty text and is skipped below.
    const QString text = label ? label->text() : button ? button->text() : QString();
    if (!widget->isVisible() || text.isEmpty()) continue;
    if (label && label->wordWrap()) {
      // A wrapped text needs the height of its lines at the label's width, and its longest
      // word.
      const int lines = label->heightForWidth(label->width());
      if (label->height() < lines || label->width() < label->minimumSizeHint().width()) {
        cut << QStringLiteral("%1 \"%2\": height %3 of %4").arg(widget->objectName(), text).arg(label->height()).arg(lines);
      }
      continue;
    }
    // The smaller need counts for a push button: with a size hint of 80, a caption of 20 and
    // margins of 4, 28 pixels are enough.
    const int needed = qobject_cast<QPushButton*>(widget)
                           ? qMin(widget->sizeHint().width(),
                                  widget->fontMetrics().horizontalAdvance(text) +
                                      2 * widget->style()->pixelMetric(QStyle::PM_ButtonMargin))
                           : widget->minimumSizeHint().width();
    if (widget->width() < needed) {
      cut << QStringLiteral("%1 \"%2\": %3 of %4").arg(widget->objectName(), text).arg(widget->width()).arg(needed);
    }
  }
  return cut;
}

int FileMode(const QString& path) {
  struct stat st{};
  if (stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  // The mask drops the file type bits, so a regular file's 0100600 becomes 0600.
  return int(st.st_mode & 07777);
}

}  // namespace losmark::testing
