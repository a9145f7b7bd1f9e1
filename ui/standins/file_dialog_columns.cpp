/*
 * Rewrites the displayed size and date of a file model with the default QLocale and passes
 * everything else through.
 */
#include "ui/standins/file_dialog_columns.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

class TFileDialogColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files || role != Qt::DisplayRole || (index.column() != kSizeColumn && index.column() != kDateColumn))
      return QIdentityProxyModel::data(index, role);
    // The index belongs to this proxy, and the file model accepts only its own, hence the mapping.
    const QFileInfo info = files->fileInfo(mapToSource(index));
    if (index.column() == kDateColumn) return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
    // Folders keep the model's own size text; their date was already handled above.
    if (info.isDir()) return QIdentityProxyModel::data(index, role);
    return QLocale().formattedDataSize(info.size());
  }
};

}  // namespace

QAbstractProxyModel* NewFileDialogColumns(QObject* parent) { return new TFileDialogColumns(parent); }
