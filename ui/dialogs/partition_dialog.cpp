/*
 * Edits one partition table entry: start, end, size, percentage, type and name, with a bar that
 * shows where the partitions lie on the disk. On show the entry is copied from the table into
 * Entry and the fields; on close the fields go back into Entry, and the table itself is not
 * written here. Start, end, size and percentage depend on each other, so a change in one handler
 * recomputes the others, with reacting_ as the gate that keeps handlers quiet while the form is
 * filled. Accepting first runs the checks, which can keep the dialog open.
 */
#include "ui/dialogs/partition_dialog.h"

#include <QLabel>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/common/messages.h"
#include "engine/disk/disk.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"
#include "engine/tables/table_text.h"
#include "ui/dialog_frame.h"
#include "ui/dialogs/search_part_param_dialog.h"
#include "ui/dialogs/select_id_dialog.h"
#include "ui/dialogs/up_down_edit.h"
#include "ui/standins/help_viewer.h"
#include "ui/window_text.h"
#include "ui_partition_dialog.h"

TFPartition* FPartition = nullptr;

namespace {

constexpr int kHelpContext = 420;
constexpr int kMinSizeHelpContext = 352;

std::string Box(std::string_view utf8) { return OemToAnsiText(Oem(utf8)); }
void ErrorBox(std::string_view utf8) { ShowMessageBox(Box(utf8), mbkind::Error, mbbtn::OK, 0); }
// No and Cancel both count as a refusal, so the caller keeps the dialog open for another try.
bool Question(std::string_view utf8) {
  return ShowMessageBox(Box(utf8), mbkind::Confirmation, mbbtn::Yes | mbbtn::No | mbbtn::Cancel, 0) == idbtn::Yes;
}

// Halves go to the even neighbour (the rounding of the original arithmetic).
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// The stored name (CP850) as shown, and back; "~" stays a plain character.
QString NameText(const std::string& oem) { return QString::fromStdString(Cp1252ToUtf8(Cp850ToCp1252(oem))); }
std::string StoredName(const QString& text) {
  std::string oem = AnsiToOemText(Utf8ToCp1252(text.toStdString()));
  // Cut after the conversion, so the limit counts bytes of the stored code page and not characters
  // of the UTF-8 text.
  if (oem.size() > kTableEntryNameLength) oem.resize(kTableEntryNameLength);
  return oem;
}

}  // namespace

TFPartition::TFPartition(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::PartitionDialog>()) {
  ui_->setupUi(this);
  UseFixedDialogFrame(this);
  SetHelpContext(this, kHelpContext);
  ui_->FLCylinder->setText(UiText("Zylin."));
  ui_->FLHead->setText(UiText("Kopf"));
  ui_->FLSector->setText(UiText("Sektor"));
  ui_->FLStart->setText(UiText("~S~tart:"));
  ui_->FLEnd->setText(UiText("~E~nde:"));
  ui_->FLSize->setText(UiText("~G~röße:"));
  ui_->FLID->setText(UiText("~T~yp (ID):"));
  ui_->FLName->setText(UiText("~N~ame:"));
  ui_->FLStart->setBuddy(ui_->FFirstCylinder);
  ui_->FLEnd->setBuddy(ui_->FLastCylinder);
  ui_->FLSize->setBuddy(ui_->FSize);
  ui_->FLID->setBuddy(ui_->FID);
  ui_->FLName->setBuddy(ui_->FName);
  ui_->FBSelectID->setText(UiText("Aus~w~ahl..."));
  ui_->FBOk->setText(UiText("OK"));
  ui_->FBCancel->setText(UiText("Abbruch"));
  ui_->FBHelp->setText(UiText("~H~ilfe"));
  ui_->FName->setMaxLength(static_cast<int>(kTableEntryNameLength));
  // One or two hex digits: a longer number would pass the checks and store only its low byte.
  ui_->FID->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{0,2}"), ui_->FID));
  // textEdited comes from the user's typing and not from setText(), so this cannot call itself.
  // setText() puts the cursor at the end, which would disturb typing in the middle; hence the
  // saved position.
  connect(ui_->FID, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QSignalBlocker block(ui_->FID);
    const int pos = ui_->FID->cursorPosition();
    ui_->FID->setText(text.toUpper());
    ui_->FID->setCursorPosition(pos);
  });
  connect(ui_->FBOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->FBCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->FBHelp, &QPushButton::clicked, this, [] { HelpViewer().ShowContext(kHelpContext); });
  connect(ui_->FBSelectID, &QPushButton::clicked, this, &TFPartition::SelectID);
  for (TUpDownEdit* edit : ChsFields()) {
    edit->SetTypingLimit(5);
    // The field is captured too, because ParamChange treats the start cylinder differently from
    // the other five.
    connect(edit, &TUpDownEdit::Edited, this, [this, edit] {
      if (reacting_) ParamChange(edit);
    });
  }
  ui_->FSize->SetTypingLimit(7);
  connect(ui_->FSize, &TUpDownEdit::Edited, this, [this] {
    if (reacting_) SizeChange();
  });
  ui_->FSizePerCent->SetTypingLimit(3);
  connect(ui_->FSizePerCent, &TUpDownEdit::Edited, this, [this] {
    if (reacting_) SizePerCentChange();
  });
  // The cylinder fields take the widest cylinder number of any disk with its separators.
  ui_->FSize->setMaximum(0);
}

TFPartition::~TFPartition() = default;

TUpDownEdit* TFPartition::Field(const char* name) const { return findChild<TUpDownEdit*>(name); }
QLineEdit* TFPartition::NameField() const { return ui_->FName; }
QLineEdit* TFPartition::IdField() const { return ui_->FID; }
QLabel* TFPartition::SizeUnit() const { return ui_->FLSizeUnit; }
QWidget* TFPartition::Bar() const { return ui_->FPHDD; }

std::array<TUpDownEdit*, 6> TFPartition::ChsFields() const {
  return {ui_->FFirstCylinder, ui_->FFirstHead, ui_->FFirstSector, ui_->FLastCylinder, ui_->FLastHead, ui_->FLastSector};
}

// Null when TableRef holds no partition table. Showing and closing cope with that; the change
// handlers and the bar rely on a table being there.
TPartitionTable* TFPartition::Table() const { return dynamic_cast<TPartitionTable*>(TableOf(TableRef)); }

// Does not connect or disconnect anything: the handlers stay connected and test this flag.
void TFPartition::AttachReactions(bool attach) { reacting_ = attach; }

TCHS TFPartition::StartFields() const {
  return TCHS{static_cast<std::uint32_t>(ui_->FFirstCylinder->Position()), static_cast<std::uint32_t>(ui_->FFirstHead->Position()),
              static_cast<std::uint32_t>(ui_->FFirstSector->Position())};
}
TCHS TFPartition::EndFields() const {
  return TCHS{static_cast<std::uint32_t>(ui_->FLastCylinder->Position()), static_cast<std::uint32_t>(ui_->FLastHead->Position()),
              static_cast<std::uint32_t>(ui_->FLastSector->Position())};
}

// Percent of the disk behind the first track; a disk too small for one percent gives 0.
int TFPartition::PerCent(double count, bool maximum) const {
  const TDriveInfo& d = *Table()->Drive;
  // The disk is divided into whole hundredths before the count is. With MaxSector 1000062 and 63
  // sectors per track, base is 1000000 / 100 = 10000, so 250000 sectors give 25. A half goes to
  // the even number: 245000 sectors are 24.5 and give 24.
  const std::int64_t base = (static_cast<std::int64_t>(d.MaxSector) + (maximum ? 2 : 1) - d.SectorsPerTrack) / 100;
  return base > 0 ? RoundEven(count / static_cast<double>(base)) : 0;
}

void TFPartition::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFPartition::FormShow() {
  TPartitionTable* table = Table();
  if (!table) return;
  const TDriveInfo& d = *table->Drive;
  // From here on the dialog works on this copy.
  table->GetEntry(Index, Entry);
  LowLimit = table->FirstSector;
  HighLimit = table->LastSector;
  // Without a search the limits are the table's own range and there is no minimum size.
  MinSize = 0;
  MaxSize = HighLimit - LowLimit + 1;
  // An existing entry can have its limits narrowed by the search dialog, which is given the same
  // table, index and entry. If it is not accepted, the limits above stay in force.
  if (Mode != 0 && FSearchPartParam) {
    FSearchPartParam->TableRef = TableRef;
    FSearchPartParam->Index = Index;
    FSearchPartParam->Entry = Entry;
    if (FSearchPartParam->ShowModal() == QDialog::Accepted) {
      LowLimit = FSearchPartParam->LowLimit;
      HighLimit = FSearchPartParam->HighLimit;
      MinSize = FSearchPartParam->MinSize;
      MaxSize = FSearchPartParam->MaxSize;
      // Mode 2 unlocks the end fields. With equal minimum and maximum the size has no room to
      // change, so the end stays locked.
      if (MaxSize != MinSize) Mode = 2;
    }
  }
  // 2048 sectors of 512 bytes are one MB, so the switch to GB comes at sector 61440000 (30000 *
  // 2048).
  gigabytes_ = (d.MaxSector >> 11) >= 30000;
  ui_->FLSizeUnit->setText(gigabytes_ ? "GB" : "MB");
  setWindowTitle(UiText(Mode == 0 ? "Neue Partition hinzufügen" : "Eigenschaften von Partition"));

  // Every field is set in turn below; a handler running in between would compute from a mix of old
  // and new values.
  AttachReactions(false);
  TCHS low, first, high, last;
  for (auto [sector, chs] : {std::pair{LowLimit, &low}, {Entry.First, &first}, {HighLimit, &high}, {Entry.Last, &last}}) {
    const TResult code = LbaToChs(d, sector, *chs);
    if (code != rc::Ok) {
      // A table that passed its start-up check never gets here.
      ShowPlainMessage("Runtime Error " + std::to_string(code));
      std::exit(code);
    }
  }
  const int heads = d.Heads, spt = d.SectorsPerTrack;
  // An entry that reaches exactly one cylinder past the limit keeps its value: with the limit in
  // cylinder 1023, an end in 1024 raises the maximum to 1024, while any other end leaves it at
  // 1023. Without this the field could not hold the entry's own cylinder.
  const auto cylinderMax = [&](std::uint32_t cylinder) {
    return static_cast<int>(cylinder == high.Cylinder + 1 ? high.Cylinder + 1 : high.Cylinder);
  };
  // Ranges come before values, so that a value is not measured against the range of the partition
  // shown before.
  ui_->FFirstCylinder->SetRangeQuietly(static_cast<int>(low.Cylinder), cylinderMax(first.Cylinder));
  ui_->FLastCylinder->SetRangeQuietly(static_cast<int>(low.Cylinder), cylinderMax(last.Cylinder));
  for (TUpDownEdit* e : {ui_->FFirstHead, ui_->FLastHead}) e->SetRangeQuietly(0, heads - 1);
  for (TUpDownEdit* e : {ui_->FFirstSector, ui_->FLastSector}) e->SetRangeQuietly(1, spt);
  ui_->FFirstCylinder->SetQuietly(static_cast<int>(first.Cylinder));
  ui_->FFirstHead->SetQuietly(static_cast<int>(first.Head));
  ui_->FFirstSector->SetQuietly(static_cast<int>(first.Sector));
  ui_->FLastCylinder->SetQuietly(static_cast<int>(last.Cylinder));
  ui_->FLastHead->SetQuietly(static_cast<int>(last.Head));
  ui_->FLastSector->SetQuietly(static_cast<int>(last.Sector));
  // Computed in 64 bits, because an entry over the full 32-bit range has a length that no longer
  // fits in 32.
  const std::int64_t size = static_cast<std::int64_t>(Entry.Last) - Entry.First + 1;
  // The largest size runs from the entry's start to the end of the disk, not to HighLimit; the
  // tighter MaxSize is enforced when the dialog is accepted.
  ui_->FSize->SetRangeQuietly(0, static_cast<int>((static_cast<std::int64_t>(d.MaxSector) + 1 - Entry.First) >> UnitShift()));
  ui_->FSize->SetQuietly(static_cast<int>(size >> UnitShift()));
  ui_->FSizePerCent->SetRangeQuietly(0, PerCent(static_cast<double>(d.MaxSector) - Entry.First + 1, true));
  ui_->FSizePerCent->SetQuietly(PerCent(static_cast<double>(size), false));
  ui_->FID->setText(QString::fromStdString(HexByte(Entry.ID)));
  ui_->FName->setVisible(true);
  ui_->FLName->setVisible(true);
  ui_->FName->setText(NameText(Entry.Name));

  const bool logical = table->Kind == tablekind::Extended;
  // Mode 0 opens start and end, mode 2 the end alone; in any other mode just type and name can be
  // changed.
  const bool newEntry = Mode == 0, endEditable = Mode == 0 || Mode == 2;
  ui_->FFirstCylinder->setEnabled(newEntry);
  // In an extended table head and sector stay locked, so a logical drive is placed by whole
  // cylinders.
  ui_->FFirstHead->setEnabled(newEntry && !logical);
  ui_->FFirstSector->setEnabled(newEntry && !logical);
  ui_->FLastCylinder->setEnabled(endEditable);
  ui_->FLastHead->setEnabled(endEditable && !logical);
  ui_->FLastSector->setEnabled(endEditable && !logical);
  ui_->FSize->setEnabled(newEntry || endEditable);
  ui_->FSizePerCent->setEnabled(newEntry || endEditable);
  AttachReactions(true);

  ui_->FName->setFocus();
  ShowOtherPartitions(0, static_cast<std::uint8_t>(EntriesPerKind[table->Kind] - 1));
  ShowCurrentPartition(Entry.First, Entry.Last);
}

// Creates the panel of a slot at its first use and keeps it in BarPanels until FreePanels. It
// starts hidden and without width; PlacePanel later sets left and width and leaves the top and
// height given here.
QLabel* TFPartition::Panel(std::uint8_t index) {
  QLabel*& panel = BarPanels[index];
  if (!panel) {
    panel = new QLabel(ui_->FPHDD);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    const int frame = ui_->FPHDD->frameWidth();
    panel->setGeometry(0, 1, 0, ui_->FPHDD->height() - 2 * frame - 2);
    panel->hide();
  }
  return panel;
}

void TFPartition::PlacePanel(QLabel* panel, std::uint32_t first, std::uint32_t last) {
  const TDriveInfo& d = *Table()->Drive;
  // One pixel at each side is left to the frame. A bar 402 wide and a disk of 1000 sectors give
  // 0.4 pixels per sector: sectors 0..499 take pixels 1..200 and 500..999 take 201..400. Both
  // edges are rounded from sector positions, so neighbours meet without a gap.
  const double scale = static_cast<double>(ui_->FPHDD->width() - 2) / (static_cast<double>(d.MaxSector) + 1);
  const int left = static_cast<int>(std::lround(first * scale)) + 1;
  const int width = static_cast<int>(std::lround((static_cast<double>(last) + 1) * scale)) - left + 1;
  // A partition too small for the scale still gets one pixel.
  panel->setGeometry(left, panel->y(), std::max(width, 1), panel->height());
}

void TFPartition::ShowOtherPartitions(std::uint8_t first, std::uint8_t last) {
  TPartitionTable* table = Table();
  for (int i = first; i <= last; ++i) {
    // The edited slot has its own colours and is drawn by ShowCurrentPartition.
    if (i == Index) continue;
    QLabel* panel = Panel(static_cast<std::uint8_t>(i));
    const bool used = table->IsUsed(static_cast<std::uint8_t>(i));
    panel->setVisible(used);
    if (!used) continue;
    const TTableEntry& e = table->Entries[i];
    panel->setText(QString::number(i + 1));
    const std::string name = e.Name.empty() ? Oem("Partition") : e.Name;
    panel->setToolTip(StoredText(OrdinalText(static_cast<std::uint8_t>(i + 1)) + name));
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    pal.setColor(QPalette::WindowText, Qt::gray);
    panel->setPalette(pal);
    PlacePanel(panel, e.First, e.Last);
  }
}

void TFPartition::ShowCurrentPartition(std::uint32_t first, std::uint32_t last) {
  QLabel* panel = Panel(Index);
  panel->setText(QString::number(Index + 1));
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
  pal.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
  panel->setPalette(pal);
  panel->setToolTip(QString());
  PlacePanel(panel, first, last);
  panel->setVisible(true);
  // While values are being changed the edited range may overlap others; its panel stays on top.
  panel->raise();
}

void TFPartition::FreePanels() {
  for (QLabel*& panel : BarPanels) {
    delete panel;
    // Cleared so that Panel creates a new one at the next show instead of returning a deleted
    // label.
    panel = nullptr;
  }
}

// Closes the dialog through done(), which also frees the bar's panels. Callers return right after
// it; drawing the bar again would create a new panel.
void TFPartition::ConversionFailed(std::int16_t context, TResult code) {
  ShowError(context, code);
  reject();
}

void TFPartition::ParamChange(TUpDownEdit* edit) {
  // The first track is not available to partitions, so the head follows the cylinder: going from
  // cylinder 5, head 0 to cylinder 0 sets head 1, and going back to 5 sets head 0 again. A head
  // other than 0 or 1 is left as it is.
  if (edit == ui_->FFirstCylinder) {
    const QSignalBlocker block(ui_->FFirstHead);
    if (Table()->Kind == tablekind::Extended) {
      // A logical drive starts behind its own boot record, on head 1 of whatever cylinder.
      ui_->FFirstHead->SetQuietly(1);
    } else if (ui_->FFirstCylinder->Position() == 0 && ui_->FFirstHead->Position() == 0) {
      ui_->FFirstHead->SetQuietly(1);
    } else if (ui_->FFirstCylinder->Position() != 0 && ui_->FFirstHead->Position() == 1) {
      ui_->FFirstHead->SetQuietly(0);
    }
  }
  UpdateSizeFields();
}

// Derives size and percentage from the start and end fields and redraws the bar. Returns false
// when the fields name no valid sector, in which case the dialog has been closed.
bool TFPartition::UpdateSizeFields() {
  const TDriveInfo& d = *Table()->Drive;
  std::uint32_t first = 0, last = 0;
  TResult code = ChsToLba(d, StartFields(), first);
  if (code == rc::Ok) code = ChsToLba(d, EndFields(), last);
  // Signed 64 bits, since an end before the start is possible while typing; size and percentage
  // then show 0.
  const std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
  ui_->FSize->SetRangeQuietly(0, static_cast<int>(std::max<std::int64_t>(0, static_cast<std::int64_t>(d.MaxSector) + 1 - first) >> UnitShift()));
  ui_->FSize->SetQuietly(last < first ? 0 : static_cast<int>(count >> UnitShift()));
  // The count may include the first track, which the base leaves out. With MaxSector 1062, 63
  // sectors per track and a start at 0, it is 1063 / 10, rounded to 106, and is cut to 100.
  const int maxPerCent = std::min(PerCent(static_cast<double>(d.MaxSector) - first + 1, true), 100);
  ui_->FSizePerCent->SetRangeQuietly(0, std::max(maxPerCent, 0));
  ui_->FSizePerCent->SetQuietly(last < first ? 0 : PerCent(static_cast<double>(count), false));
  if (code != rc::Ok) {
    ConversionFailed(33, code);
    return false;
  }
  ShowCurrentPartition(first, last);
  return true;
}

// Puts the end on the last head and sector of a cylinder, and no further than the cylinder field
// allows.
void TFPartition::SetEnd(std::uint32_t cylinder) {
  const TDriveInfo& d = *Table()->Drive;
  ui_->FLastCylinder->SetQuietly(static_cast<int>(std::min<std::uint32_t>(cylinder, static_cast<std::uint32_t>(ui_->FLastCylinder->maximum()))));
  ui_->FLastHead->SetQuietly(d.Heads - 1);
  ui_->FLastSector->SetQuietly(d.SectorsPerTrack);
}

void TFPartition::SizeChange() {
  const TDriveInfo& d = *Table()->Drive;
  // Widened before the shift, which could push a large size out of 32 bits.
  const std::uint64_t sectors = static_cast<std::uint64_t>(ui_->FSize->Position()) << UnitShift();
  std::uint32_t first = 0;
  TResult code = ChsToLba(d, StartFields(), first);
  // Size 0 keeps the end on the start sector; rounding to the cylinder end below then gives the
  // rest of that cylinder.
  std::uint64_t last64 = sectors > 0 ? first + sectors - 1 : first;
  std::uint32_t last = static_cast<std::uint32_t>(std::min<std::uint64_t>(last64, 0xFFFFFFFFu));
  TCHS end;
  if (code == rc::Ok) code = LbaToChs(d, last, end);
  if (code == rc::Ok) {
    // The end is rounded up to its cylinder's end. With 255 heads and 63 sectors a cylinder has
    // 16065 sectors: start 63 and 204800 sectors end at 204862 in cylinder 12, which becomes
    // 208844. The size field keeps the number that was entered.
    end.Head = d.Heads - 1u;
    end.Sector = d.SectorsPerTrack;
    code = ChsToLba(d, end, last);
  }
  if (code != rc::Ok) {
    ConversionFailed(35, code);
    return;
  }
  SetEnd(end.Cylinder);
  const double base = static_cast<double>(d.MaxSector) + 1 - d.SectorsPerTrack;
  ui_->FSizePerCent->SetQuietly(base > 0 ? RoundEven((static_cast<double>(last) - first + 1) / base * 100) : 0);
  ShowCurrentPartition(first, last);
}

void TFPartition::SizePerCentChange() {
  const TDriveInfo& d = *Table()->Drive;
  const int p = ui_->FSizePerCent->Position();
  const TCHS start = StartFields();
  std::uint32_t first = 0;
  TResult code = ChsToLba(d, start, first);
  // Held at 0 for a disk smaller than one track, because a negative value must not reach the
  // unsigned conversion below.
  const double base = std::max(0.0, static_cast<double>(d.MaxSector) + 1 - d.SectorsPerTrack);
  const auto count = static_cast<std::uint64_t>(base * (static_cast<double>(p) / 100.0));
  std::uint32_t last = 0;
  if (count > 0) {
    // The sum is formed in 64 bits and limited to the last sector of the disk before it is
    // narrowed.
    last = static_cast<std::uint32_t>(std::min<std::uint64_t>(first + count - 1, d.MaxSector));
  } else if (code == rc::Ok) {
    // A percentage that yields no sectors takes the rest of the start cylinder.
    code = ChsToLba(d, TCHS{start.Cylinder, d.Heads - 1u, d.SectorsPerTrack}, last);
  }
  TCHS end;
  if (code == rc::Ok) code = LbaToChs(d, last, end);
  if (code != rc::Ok) {
    ConversionFailed(34, code);
    return;
  }
  // Down to the end of the cylinder before, unless the computed end already is a cylinder end.
  if ((end.Head < d.Heads - 1u || (end.Sector < d.SectorsPerTrack && end.Cylinder > 0)) && end.Cylinder > 0) --end.Cylinder;
  // With 255 heads, 63 sectors, start 63 and 500000 sectors, last is 500062, in cylinder 31 at
  // head 32; the end fields therefore get cylinder 30, head 254, sector 63.
  SetEnd(end.Cylinder);
  const std::int64_t size = static_cast<std::int64_t>(last) - first + 1;
  ui_->FSize->SetQuietly(size > 0 ? static_cast<int>(size >> UnitShift()) : 0);
  ShowCurrentPartition(first, last);
}

void TFPartition::SelectID() {
  // Without the selection dialog the button does nothing.
  if (!FSelectID) return;
  FSelectID->SelectedID = static_cast<std::uint8_t>(HexToWord(ui_->FID->text().toStdString()) & 0xFF);
  if (FSelectID->exec() == QDialog::Accepted) ui_->FID->setText(QString::fromStdString(HexByte(FSelectID->SelectedID)));
}

// The checks name the field at fault whatever the mode; one that is locked does not take the
// focus.
void TFPartition::Focus(QWidget* widget) {
  if (widget->isEnabled()) widget->setFocus();
}

// OK, Cancel and a failed conversion all end here. The check can refuse, which leaves the dialog
// open, or turn the result into Rejected. FormHide runs for both results, so Entry is changed
// after a cancel too and the caller has to go by the result.
void TFPartition::done(int result) {
  if (result == QDialog::Accepted && !FormCloseQuery(result)) return;
  FormHide();
  QDialog::done(result);
}

// False keeps the dialog open for correction; true lets it close with result, which is set to
// Rejected when a sector cannot be converted. The first failed check ends the run, so later ones
// build on the earlier ones.
bool TFPartition::FormCloseQuery(int& result) {
  TPartitionTable* table = Table();
  if (!table) return true;
  // The checks and the stored entry go by what the fields show.
  for (TUpDownEdit* edit : ChsFields()) edit->ShowPosition();
  ui_->FSize->ShowPosition();
  ui_->FSizePerCent->ShowPosition();
  // An empty type would store 00h and drop a used partition from the table.
  if (ui_->FID->text().isEmpty()) {
    ui_->FID->setFocus();
    return false;
  }
  const TDriveInfo& d = *table->Drive;
  const TCHS start = StartFields(), end = EndFields();
  std::uint32_t first = 0, last = 0;
  TResult code = ChsToLba(d, start, first);
  if (code == rc::Ok) code = ChsToLba(d, end, last);
  if (code != rc::Ok) {
    ShowError(32, code);
    result = QDialog::Rejected;
    return true;
  }
  const std::uint16_t t = HexToWord(ui_->FID->text().toStdString());
  const bool extended = IsExtendedType(static_cast<std::uint8_t>(t & 0xFF));
  const bool logical = table->Kind == tablekind::Extended;
  const std::uint32_t heads = d.Heads, spt = d.SectorsPerTrack;
  const std::int64_t size = static_cast<std::int64_t>(last) - first + 1;

  for (int i = 0; i < EntriesPerKind[table->Kind]; ++i) {
    const auto index = static_cast<std::uint8_t>(i);
    // The entry's own slot is skipped, as it would collide with its old range.
    if (index == Index || !table->IsUsed(index)) continue;
    if (RangesShareSector(table->Entries[i].First, table->Entries[i].Last, first, last)) {
      ErrorBox("Die Eingaben überschneiden sich mit einer anderen Partition!");
      return false;
    }
  }
  // Sectors below one track's length lie on cylinder 0, head 0. With 63 sectors per track the
  // first permitted one is 63, which is cylinder 0, head 1, sector 1.
  if (first < spt) {
    Focus(ui_->FFirstHead);
    ErrorBox("Die erste Partition darf erst auf Zylinder 0, Kopf 1, Sector 1 anfangen!");
    return false;
  }
  if (extended && !(start.Head == 0 && start.Sector == 1)) {
    // The later call takes the focus, so with both values wrong the user lands in the head field.
    if (start.Sector > 1) Focus(ui_->FFirstSector);
    if (start.Head > 0) Focus(ui_->FFirstHead);
    ErrorBox("Erweiterte Partitionen müssen auf Kopf 0 und Sector 1 anfangen!");
    return false;
  }
  if (extended && !(end.Head == heads - 1 && end.Sector == spt)) {
    if (end.Sector != spt) Focus(ui_->FLastSector);
    if (end.Head != heads - 1) Focus(ui_->FLastHead);
    ErrorBox("Erweiterte Partitionen müssen am Ende eines Zylinders enden!");
    return false;
  }
  // Cylinder 0, head 1, sector 1 is the normal start of a first partition and raises no question.
  // Nor does a locked start, which the user could not change anyway.
  if (!logical && (start.Head > 0 || start.Sector > 1) && !(start.Cylinder == 0 && start.Head == 1 && start.Sector == 1) &&
      ui_->FFirstHead->isEnabled() && ui_->FFirstSector->isEnabled()) {
    if (start.Sector > 1) Focus(ui_->FFirstSector);
    if (start.Head > 0) Focus(ui_->FFirstHead);
    if (!Question("Üblicher Weise beginnen Partitionen am Anfang eines Zylinders. Wollen Sie dennoch die Werte beibehalten?"))
      return false;
  }
  if (!logical && (end.Head < heads - 1 || (end.Sector < spt && ui_->FLastHead->isEnabled() && ui_->FLastSector->isEnabled()))) {
    if (end.Sector < spt) Focus(ui_->FLastSector);
    Focus(ui_->FLastHead);
    if (!Question("Üblicher Weise enden Partitionen am Ende eines Zylinders. Wollen Sie dennoch die Werte beibehalten?"))
      return false;
  }
  // Comes before the size limits, so below this point size is at least 1.
  if (last < first) {
    Focus(ui_->FLastCylinder);
    ErrorBox("Das Ende der Partition liegt vor dem Anfang!");
    return false;
  }
  if (size > static_cast<std::int64_t>(MaxSize)) {
    Focus(ui_->FLastCylinder);
    // The farthest permitted end: start 63 and a maximum of 16002 sectors give 16064, which is
    // cylinder 0, head 254, sector 63 with 255 heads. The 64-bit sum keeps a start near the top of
    // the range from wrapping.
    const std::uint64_t e64 = static_cast<std::uint64_t>(first) + MaxSize;
    const auto e = static_cast<std::uint32_t>(e64 == 0 ? 0 : e64 - 1);
    TCHS chs;
    if ((code = LbaToChs(d, e, chs)) != rc::Ok) {
      ShowError(32, code);
      result = QDialog::Rejected;
      return true;
    }
    ErrorBox("Die Partition darf maximal bei Zylinder " + std::to_string(chs.Cylinder) + ", Kopf " + std::to_string(chs.Head) +
             ", Sector " + std::to_string(chs.Sector) + " enden!");
    return false;
  }
  if (size < static_cast<std::int64_t>(MinSize)) {
    Focus(ui_->FLastCylinder);
    TCHS chs;
    // A size of at least 1 that is still too small means MinSize is above 1, so the subtraction
    // cannot fall below the start.
    if ((code = LbaToChs(d, first + MinSize - 1, chs)) != rc::Ok) {
      ShowError(32, code);
      result = QDialog::Rejected;
      return true;
    }
    ShowMessageBox(Box("Die Partition muß mindestens bei Zylinder " + std::to_string(chs.Cylinder) + ", Kopf " +
                       std::to_string(chs.Head) + ", Sector " + std::to_string(chs.Sector) + " enden!"),
                   mbkind::Error, mbbtn::OK | mbbtn::Help, kMinSizeHelpContext);
    return false;
  }
  if (logical && t <= 255 && extended) {
    Focus(ui_->FID);
    ErrorBox("Innerhalb einer erweiterten Partition kann keine erweiterte Partition sein!");
    return false;
  }
  // One extended partition per table: the other slots are searched, and the edited one may keep
  // its extended type.
  if (t <= 255 && extended) {
    for (int i = 0; i < EntriesPerKind[table->Kind]; ++i) {
      if (i == Index || !IsExtendedType(table->Entries[i].ID)) continue;
      Focus(ui_->FID);
      ErrorBox("Es existsiert bereits eine erweiterte Partition auf dieser Festplatte!");
      return false;
    }
  }
  return true;
}

void TFPartition::FormHide() {
  TPartitionTable* table = Table();
  if (table) {
    const TDriveInfo& d = *table->Drive;
    // Reads the fields afresh, since FormCloseQuery keeps its sector numbers to itself and does
    // not run on a cancel.
    TResult code = ChsToLba(d, StartFields(), Entry.First);
    if (code == rc::Ok) code = ChsToLba(d, EndFields(), Entry.Last);
    if (code != rc::Ok) ShowError(36, code);
    Entry.ID = static_cast<std::uint8_t>(HexToWord(ui_->FID->text().toStdString()) & 0xFF);
    Entry.Name = StoredName(ui_->FName->text());
  }
  // Also done without a table, so no panel outlives the showing it was made for.
  FreePanels();
}
