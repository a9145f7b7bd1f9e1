#pragma once
// Doubles for the system services of the Losmark windows, and a fixture that builds the
// seven windows around them in a temporary program folder.

#include "losmark/app/app_context.h"
#include "losmark/app/dialogs.h"
#include "losmark/app/platform/browser.h"
#include "losmark/app/platform/hot_keys.h"
#include "losmark/app/platform/launcher.h"
#include "losmark/app/platform/registry.h"
#include "losmark/app/platform/single_instance.h"
#include "losmark/app/platform/tray_icon.h"
#include "losmark/core/random_source.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

class QWidget;

#include <memory>
#include <optional>

namespace losmark::testing {

class FakeSingleInstance : public platform::SingleInstance {
 public:
  bool free = true;
  bool claim() override { return free; }
};

class FakeRegistry : public platform::Registry {
 public:
  QMap<QString, QString> values;  // "key|name" -> data
  bool writeString(const QString& key, const QString& name, const QString& data) override {
    values[key + u'|' + name] = data;
    return true;
  }
  QString readString(const QString& key, const QString& name) override { return values.value(key + u'|' + name); }
  bool deleteValue(const QString& key, const QString& name) override {
    values.remove(key + u'|' + name);
    return true;
  }
};

class FakeBrowser : public platform::Browser {
 public:
  QStringList opened;
  QString open(const QString& address) override {
    opened.append(address);
    return QStringLiteral("/usr/bin/xdg-open");
  }
};

class FakeTray : public platform::TrayIcon {
 public:
  bool shown = false;
  bool area = true;  // the desktop has a notification area
  QString tip;
  void add(const QIcon&, const QString& text, QMenu*) override {
    shown = true;
    tip = text;
  }
  void remove() override { shown = false; }
  bool isShown() const override { return shown; }
  bool available() const override { return area; }
};

class FakeHotKeys : public platform::HotKeys {
 public:
  struct Registration {
    int id;
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
  };
  QList<Registration> registered;
  QList<int> unregistered;
  bool registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key) override {
    registered.append({id, modifiers, key});
    return true;
  }
  void unregisterHotKey(int id) override { unregistered.append(id); }
  void press(Qt::Key key) {
    for (const Registration& r : registered) {
      if (r.key == key) emit activated(r.id);
    }
  }
};

class FakeTyper : public platform::KeyTyper {
 public:
  QStringList typed;
  bool refuse = false;  // the keyboard cannot type the first character
  void typeText(const QString& text) override {
    if (refuse) throw platform::UntypableCharacter(text.front());
    typed.append(text);
  }
};

// Records what would be started and the end of the program.
class FakeLauncher : public platform::Launcher {
 public:
  QString program;
  QStringList arguments;
  bool ended = false;
  bool startDetached(const QString& p, const QStringList& a) override {
    program = p;
    arguments = a;
    return true;
  }
  void endProgram() override { ended = true; }
};

// Records every box; answers questions and file dialogs from queues (no answer left: No) (an empty name, or none left,
// is Cancel).
class FakeDialogs : public Dialogs {
 public:
  struct Shown {
    QString caption;
    QString text;
    bool windowWasEnabled;
  };
  QList<Shown> messages;
  QList<Shown> questions;
  QList<bool> answers;
  QStringList errors;
  QStringList fileAnswers;
  int fileDialogs = 0;

  void message(QWidget* parent, const QString& caption, const QString& text) override;
  void error(QWidget*, const QString& text) override { errors.append(text); }
  bool question(QWidget* parent, const QString& caption, const QString& text) override;
  std::optional<QString> saveFileName(QWidget*, const SaveDialogRequest&) override {
    ++fileDialogs;
    const QString answer = fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    if (answer.isEmpty()) return std::nullopt;
    return answer;
  }
};

// The seven windows with doubles, the program "lying" in a temporary folder. The
// settings object and the saving switch are reset for every fixture.
class Program {
 public:
  Program();
  ~Program();

  QTemporaryDir folder;
  FakeSingleInstance singleInstance;
  FakeRegistry registry;
  FakeBrowser browser;
  FakeTray tray;
  FakeHotKeys hotKeys;
  FakeTyper typer;
  FakeDialogs dialogs;
  FakeLauncher launcher;
  TSystemRandomSource random;
  AppContext ctx;

  TForm1* form1() const { return ctx.Form1; }
  TForm2* form2() const { return ctx.Form2; }
  TForm6* form6() const { return ctx.Form6; }
  TForm3* form3() const { return ctx.Form3; }
  TForm4* form4() const { return ctx.Form4; }
  TForm5* form5() const { return ctx.Form5; }
  TForm7* form7() const { return ctx.Form7; }
  QString settingsFile() const { return folder.path() + QStringLiteral("/losmark.ini"); }
  // Writes the settings file as the program would find it at start.
  void writeSettingsFile(const QStringList& lines) const;
  // The settings file unscrambled, split at CR LF.
  QStringList readSettingsFile() const;
};

// The visible labels and buttons of a shown window whose text is cut: its layout squeezes
// a widget below its minimum only when the window is too small for it. A push button
// needs its own size or its caption with the style's margins (narrow "edit" buttons); a
// wrapped label the height of its lines.
// Each as "name "text": width of needed pixels".
QStringList CutTexts(const QWidget* window);

// Permission bits of a file (0600), -1 when it is missing.
int FileMode(const QString& path);

}  // namespace losmark::testing
