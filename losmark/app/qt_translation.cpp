#include "losmark/app/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace losmark {

bool InstallQtTranslation(QCoreApplication& app, const QString& folder) {
  // Qt's own widgets (the file dialog's dates and sizes) in German too; the program writes its
  // own numbers without Qt's locale, so they stay as they are.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_de"), folder) || !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

QString QtTranslationFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

}  // namespace losmark
