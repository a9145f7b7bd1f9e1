/*
 * Opens the HTML page that belongs to a help context. InstallHelp() connects two sources, the
 * engine's help hook and an F1 filter on the whole application, and both end in ShowContext() of
 * the current viewer. The filter finds its number in a widget property that SetHelpContext()
 * writes.
 */
#include "ui/standins/help_viewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>

#include "engine/common/messages.h"
#include "engine/common/system_services.h"
#include "ui/standins/shell.h"
#include "ui/window_text.h"

namespace {

IHelpViewer* current = nullptr;

constexpr const char* kContextProperty = "helpContext";

// Walks up the parents to the nearest widget with a context: a field without one inside a dialog
// set to 40 yields 40. The result is -1 when no ancestor has one.
int ContextOf(QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    const QVariant v = widget->property(kContextProperty);
    if (v.isValid()) return v.toInt();
  }
  return -1;
}

class THelpKeyFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An application-wide filter also sees events of objects that are not widgets, so the type is
    // checked before the cast below.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && watched->isWidgetType()) {
      QWidget* focus = QApplication::focusWidget();
      const int context = ContextOf(focus ? focus : static_cast<QWidget*>(watched));
      // Without a context the key goes on to its widget; returning true keeps it from getting
      // there.
      if (context >= 0) {
        HelpViewer().ShowContext(context);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

QString TPageHelpViewer::PageOf(int context) {
  const QString folder = QString::fromStdString(ProgramFolder()) + "help/";
  // Context 12 becomes "help/12.html" and Contents "help/index.html". No separator is added, so
  // ProgramFolder() has to end in one.
  return folder + (context == helpcontext::Contents ? QStringLiteral("index") : QString::number(context)) + ".html";
}

void TPageHelpViewer::ShowContext(int context) {
  const QString page = PageOf(context);
  // A true result ends the call here, with no page opened and no error shown.
  if (AppendShellLog({"help", page, QString::number(context)})) return;
  // A result up to 32 counts as failure, the convention of Windows' ShellExecute. A missing page
  // is not passed to the shell at all.
  if (!QFileInfo::exists(page) || Shell().Execute("Open", page, {}) <= 32) {
    const QString text = UiText("Die Datei ") + page + UiText(" kann nicht geöffnet werden!");
    ShowMessageBox(Utf8ToCp1252(text.toStdString()), mbkind::Error, mbbtn::OK);
  }
}

IHelpViewer& HelpViewer() {
  static TPageHelpViewer fallback;
  return current ? *current : fallback;
}

void SetHelpViewer(IHelpViewer* viewer) { current = viewer; }

void SetHelpContext(QWidget* widget, int context) { widget->setProperty(kContextProperty, context); }

void InstallHelp() {
  SetHelpHook([](std::int32_t context) { HelpViewer().ShowContext(context); });
  static THelpKeyFilter* filter = nullptr;
  // Repeated calls must not add a second filter. Before the application object exists only the
  // hook is set, and a later call can still add the filter.
  if (!filter && qApp) {
    filter = new THelpKeyFilter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
  }
}
