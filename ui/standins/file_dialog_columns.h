// The size and date columns of Qt's file dialog in the program's (German) locale. Qt's file
// model writes them in the system's, which follows the environment (English under "C").
#pragma once

class QAbstractProxyModel;
class QObject;

// A proxy for QFileDialog::setProxyModel.
QAbstractProxyModel* NewFileDialogColumns(QObject* parent);
