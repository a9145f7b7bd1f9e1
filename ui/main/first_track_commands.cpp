// The main window's first-track commands: a saved first track written back, a first track saved.
#include <QFileInfo>

#include "engine/bootmgr/boot_track.h"
#include "engine/common/messages.h"
#include "engine/disk/disk.h"
#include "engine/tables/partition_table.h"
#include "ui/main/main_window.h"
#include "ui/standins/file_dialogs.h"
#include "ui/standins/help_viewer.h"
#include "ui/table/table_window.h"
#include "ui/window_text.h"

namespace {

const char* const kTrackFilter = "Master-Boot-Record (*.mbr)|*.mbr";

QString ProposedName(DriveNum disk) { return QString("HDD%1.mbr").arg(disk - drv::FirstHardDisk + 1); }

void FileErrorBox(const char* before, const QString& file, const char* after, TResult code) {
  const QString text = UiText(before) + file + UiText(after) + QString(" (%1)").arg(code);
  ShowMessageBox(Utf8ToCp1252(text.toStdString()), mbkind::Error, mbbtn::OK);
}

// The disk's record from its MBR table (restricted start), else from the drive table.
TResult DiskRecord(TBootstrap* bootstrap, DriveNum disk, TDriveInfo& info) {
  if (bootstrap) {
    if (auto* table = dynamic_cast<TPartitionTable*>(TableOf(bootstrap->MBRTableCell(disk))); table && table->Drive) {
      info = *table->Drive;
      return rc::Ok;
    }
  }
  return QueryDriveInfo(disk, info);
}

// Whether a restore got as far as writing: the engine writes nothing for a missing file (2) or
// one without a whole record (201).
bool TrackWritten(TResult code, const QString& file) {
  return code == rc::Ok || (code != rc::FileNotOpened && code != rc::InvalidParameter && QFileInfo(file).size() >= 512);
}

}  // namespace

void TFMain::OpenMBR(DriveNum disk) {
  const int answer = ShowMessageBox(
      OemToAnsiText(Oem("Möchten Sie den Master-Boot-Record wirklich überschreiben? Dadurch können alle Daten "
                        "zerstört werden!")),
      mbkind::Warning, mbbtn::Yes | mbbtn::No | mbbtn::Cancel);
  if (answer != idbtn::Yes) return;
  TFileDialogRequest request;
  request.Title = UiText("Master-Boot-Record öffnen");
  request.Filter = UiText(kTrackFilter);
  request.FileName = ProposedName(disk);
  request.DefaultExt = "mbr";
  request.HelpContext = helpcontext::OpenTrack;
  request.MustExist = true;
  const std::optional<QString> file = FileDialogs().Open(request, this);
  if (!file) return;
  const std::string fileName = file->toStdString();

  TResult r = rc::Ok;
  TBootstrap* bootstrap = Bootstrap();
  const int index = disk - drv::FirstHardDisk;
  if (InitError == rc::Ok && bootstrap) {
    r = bootstrap->RestoreBootTrack(disk, fileName);
    // The restore rebuilt the disk's tables: an open window follows the disk's current table.
    // Nothing written leaves the window (and any unsaved edits) alone.
    TFPartitionTable* window = TableWindows[index];
    if (TableWindowOpen[index] && window && TrackWritten(r, *file)) {
      window->TableRef = CurrentCell(disk);
      const TResult reload = window->TableRef && window->Table() ? window->ReloadTable() : rc::InvalidDrive;
      if (r == rc::Ok) r = reload;
    }
  } else {
    TDriveInfo info;
    r = DiskRecord(bootstrap, disk, info);
    if (r == rc::Ok) r = RestoreBootTrack(info, fileName);
  }
  ShowDiskWindow(disk);
  // A disk whose table still cannot be read gets no window; the box names the read's code.
  if (r == rc::Ok && bootstrap) r = ShownTableReadResult(bootstrap, disk);
  if (r != rc::Ok) FileErrorBox("Die Datei ", *file, " kann nicht geöffnet werden!", r);
}

void TFMain::SaveMBR(DriveNum disk, const QString& fileName) {
  QFileInfo name(fileName);
  QString folder = fileName.isEmpty() ? QString() : name.path();
  if (folder == ".") folder.clear();
  QString file = name.fileName();
  if (file.isEmpty()) file = ProposedName(disk);
  TFileDialogRequest request;
  request.Title = UiText("Master-Boot-Record speichern");
  request.Filter = UiText(kTrackFilter);
  request.FileName = file;
  request.DefaultExt = QFileInfo(file).suffix();
  request.InitialDir = folder;
  request.HelpContext = helpcontext::SaveTrack;
  request.AskOverwrite = true;
  const std::optional<QString> chosen = FileDialogs().Save(request, this);
  if (!chosen) return;
  TResult r = rc::Ok;
  TBootstrap* bootstrap = Bootstrap();
  if (InitError == rc::Ok && bootstrap) {
    r = bootstrap->SaveBootTrack(disk, chosen->toStdString());
  } else {
    TDriveInfo info;
    r = DiskRecord(bootstrap, disk, info);
    if (r == rc::Ok) r = SaveBootTrack(info, chosen->toStdString());
  }
  if (r != rc::Ok) FileErrorBox("Die Datei ", *chosen, " kann nicht geschrieben werden!", r);
}
