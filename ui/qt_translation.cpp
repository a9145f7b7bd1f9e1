#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslation() {
  // Qt's own widgets (the print dialog's margins, the file dialog's dates) write German numbers and
  // dates; the program's own numbers are written without Qt's locale and stay as they are.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // The program's own texts never pass through Qt's translation, so only Qt's own change.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
