// Qt's own texts (file dialogs, print dialog, context menus, key names), dates and numbers in German.
#pragma once

// Makes German (Germany) the default locale of Qt's widgets and installs Qt's German qtbase
// translation from Qt's translations folder into the running application. A missing file leaves
// Qt's English texts; that is no error. True when installed.
bool InstallQtTranslation();
