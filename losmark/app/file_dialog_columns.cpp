/*
 * A proxy over the file dialog's model that rewrites the displayed size and date in the default
 * QLocale and passes everything else through.
 */
#include "losmark/app/file_dialog_columns.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace losmark {

namespace {

// Column numbers of QFileSystemModel, where 0 is the name and 2 the type.
enum Column { SizeColumn = 1, DateColumn = 3 };

class FileDialogColumns : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    const bool ours = index.column() == SizeColumn || index.column() == DateColumn;
    if (!files || role != Qt::DisplayRole || !ours) return QIdentityProxyModel::data(index, role);
    // The file model knows only its own indexes, so the proxy's index is mapped first.
    const QFileInfo info = files->fileInfo(mapToSource(index));
    if (index.column() == DateColumn) return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
    return info.isDir() ? QIdentityProxyModel::data(index, role) : QVariant(QLocale().formattedDataSize(info.size()));
  }
};

}  // namespace

QAbstractProxyModel* newFileDialogColumns(QObject* parent) { return new FileDialogColumns(parent); }

}  // namespace losmark
