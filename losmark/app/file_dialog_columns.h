#pragma once

class QAbstractProxyModel;
class QObject;

namespace losmark {

// The size and date columns of Qt's file dialog in the program's (German) locale, for
// QFileDialog::setProxyModel. Qt's file model writes them in the system's locale, which
// follows the environment (English under "C").
QAbstractProxyModel* newFileDialogColumns(QObject* parent);

}  // namespace losmark
