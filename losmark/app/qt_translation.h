#pragma once

#include <QString>

class QCoreApplication;

namespace losmark {

// Puts Qt's own texts (the buttons of the message boxes, the context menus of text fields,
// the file dialog) into German, as the program's own texts are, from Qt's translation file
// in folder. Without that file they stay English; false then. German (Germany) becomes the
// default locale of Qt's widgets either way, for their dates and numbers.
bool InstallQtTranslation(QCoreApplication& app, const QString& folder);

// Qt's translation folder on this system.
QString QtTranslationFolder();

}  // namespace losmark
