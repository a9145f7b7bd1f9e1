/*
 * Builds a rescue floppy from a two-page dialog: the first page picks the drive, the second shows
 * the stages while they run. BuildDisk calls the stages one after another in the UI thread, and
 * each one passes on a result code; the next stage starts only on rc::Ok. Because the dialog stays
 * open to input while stages process messages, building_ keeps its buttons from closing it or
 * starting a second build. A Cancel press then only sets cancelPressed_, which CancelCheck turns
 * into rc::Cancelled between steps. BootstrapRef has to be set before the dialog is shown, since
 * showEvent and most stages read the bootstrap through it.
 */
#include "ui/wizards/rescue_disk_wizard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPalette>
#include <filesystem>
#include <system_error>

#include "engine/archive/zip_reader.h"
#include "engine/common/messages.h"
#include "engine/common/replace_file.h"
#include "engine/common/system_services.h"
#include "engine/disk/disk.h"
#include "engine/fs/fs_dispatch.h"
#include "engine/tables/bootstrap.h"
#include "engine/tables/table.h"
#include "platform/floppy_files.h"
#include "ui/dialog_frame.h"
#include "ui/standins/help_viewer.h"
#include "ui/window_text.h"
#include "ui/wizards/rescue_pictures.h"
#include "ui_rescue_disk_wizard.h"

TFRescueDisk* FRescueDisk = nullptr;

namespace {

constexpr int kHelpContext = 415;
// Eight frames at 120 ms make one run of the clip last 960 ms.
constexpr int kFrameMs = 120;

// A stored (UTF-8 written) text in the form message boxes show.
std::string BoxText(std::string_view utf8) { return OemToAnsiText(Oem(utf8)); }
// Names skip the OEM step that BoxText takes, but both end in the ANSI form, so their pieces can
// be joined in one message.
std::string NameText(const std::string& name) { return Utf8ToCp1252(name); }

// A directory counts as missing, and the error_code overload turns a failed lookup into false
// instead of an exception.
bool FileExists(const std::string& path) {
  if (floppy::IsFloppyPath(path)) return floppy::FileExists(path);
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// CopyFileA with overwriting: the copy keeps the source's time.
bool CopyFileOverwriting(const std::string& from, const std::string& to) {
  // Only the target is tested for a floppy path, so the source has to be a local file.
  if (floppy::IsFloppyPath(to)) return floppy::PutLocalFile(from, to) == floppy::Ok;
  std::error_code ec;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

// Both separators count: "C:\x/y.ini" gives "y.ini", and a path without a separator comes back
// whole.
std::string FileNameOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// BIOS disk numbers start at 0x80, so 0x80 gives "HDD1.mbr" and 0x81 gives "HDD2.mbr". No
// separator is added, so root must already end with one.
std::string DiskFileName(const std::string& root, DriveNum disk, const char* ext) {
  return root + "HDD" + std::to_string(disk - 0x7F) + "." + ext;
}

}  // namespace

TFRescueDisk::TFRescueDisk(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::RescueDiskWizard>()) {
  ui_->setupUi(this);
  UseFixedDialogFrame(this);
  SetHelpContext(this, kHelpContext);
  setWindowTitle(UiText("Notfalldiskette erstellen"));
  ui_->FLInsertDisk->setText(UiText("Bitte legen Sie eine Diskette ins Laufwerk ein."));
  ui_->FLWarning->setText(UiText("Achtung: Alle auf der Diskette befindlichen Dateien werden gelöscht!"));
  ui_->FLDrive->setText(UiText("Laufwerk:"));
  ui_->FFDD1->setText(FromDisplayText(OemToAnsiText(OrdinalText(1) + Oem("Diskette") + " (A:)")));
  ui_->FFDD2->setText(FromDisplayText(OemToAnsiText(OrdinalText(2) + Oem("Diskette") + " (B:)")));
  ui_->FFreeDOS->setText(UiText("FreeDOS ~i~nstallieren"));
  ui_->FLFormat->setText(UiText("Dateisystem"));
  ui_->FLDOS->setText(UiText("FreeDOS"));
  ui_->FLSetupProgram->setText(UiText("Programm"));
  ui_->FLMBR->setText(UiText("Master-Boot-Record(s)"));
  ui_->FLPartTable->setText(UiText("Partitionstabelle(n)"));
  ui_->FLImageTable->setText(UiText("Bootprofil Tabelle"));
  ui_->FBHelp->setText(UiText("~H~ilfe"));
  ui_->FBBack->setText(UiText("< ~Z~urück"));
  ui_->FIWarning->setPixmap(rescuepictures::Warning());
  ui_->FIRescueRing->setPixmap(rescuepictures::RescueRing());
  QPalette ring = ui_->FPRescueRing->palette();
  ring.setColor(QPalette::Window, rescuepictures::RingBackground());
  ui_->FPRescueRing->setPalette(ring);
  // Matches the initial frame_ of 1, so the first timer tick moves on to picture 2.
  ui_->FAnimate->setPixmap(rescuepictures::WriteDiskFrame(1));
  ui_->FFDD1->setChecked(true);
  // Each status picture sits just left of its stage label; the labels take the rest of the row.
  ui_->stageLayout->setColumnStretch(1, 1);

  animation_.setInterval(kFrameMs);
  connect(&animation_, &QTimer::timeout, this, &TFRescueDisk::NextFrame);
  connect(ui_->FBHelp, &QPushButton::clicked, this, &TFRescueDisk::FBHelpClick);
  connect(ui_->FBCancel, &QPushButton::clicked, this, &TFRescueDisk::FBCancelClick);
  connect(ui_->FBForward, &QPushButton::clicked, this, &TFRescueDisk::ForwardClick);
  connect(ui_->FBBack, &QPushButton::clicked, this, [this] {
    if (!building_) ShowInsertDiskPage();
  });
}

TFRescueDisk::~TFRescueDisk() = default;

// The build formats the floppy, so the drive the program itself runs from is refused. The unit
// number added to 'A' gives the letter to compare: unit 1 becomes 'B'.
bool TFRescueDisk::ChoiceEnabled(DriveNum floppy) const {
  const DriveNum programDrive = GetPathDrive(ProgramPath());
  return DriveExists(floppy) && programDrive != static_cast<DriveNum>('A' + floppy);
}

void TFRescueDisk::showEvent(QShowEvent* event) {
  const bool a = ChoiceEnabled(drv::FloppyA), b = ChoiceEnabled(drv::FloppyB);
  ui_->FFDD1->setEnabled(a);
  ui_->FFDD2->setEnabled(b);
  // A choice that is disabled is never built on: the program's own floppy or a missing drive.
  if (!a && b) ui_->FFDD2->setChecked(true);
  if (a && !ui_->FFDD2->isChecked()) ui_->FFDD1->setChecked(true);
  TBootstrap* bootstrap = BootstrapOf(BootstrapRef);
  const bool profiles = bootstrap && bootstrap->Installed;
  // The same test decides in BuildDisk whether StageProfiles runs; keep the two alike, or a row
  // would show for a stage that never starts.
  ui_->FLImageTable->setVisible(profiles);
  ui_->FIImageTable->setVisible(false);
  ShowInsertDiskPage();
  QDialog::showEvent(event);
}

// Serves both the first showing and the Back button, so it undoes what BuildDisk left behind: the
// caption of Cancel, the result it closes with and the locked Forward button. Going back after a
// good build therefore makes Cancel return Rejected again.
void TFRescueDisk::ShowInsertDiskPage() {
  ui_->FPages->setCurrentWidget(ui_->FPInsertDisk);
  ui_->FFreeDOS->setChecked(true);
  animation_.stop();
  ui_->FAnimate->setVisible(false);
  ui_->FIWarning->setVisible(true);
  ui_->FBBack->setEnabled(false);
  // Reads the enabled states that showEvent sets, which is why showEvent sets them before calling
  // this. With no usable drive, Cancel becomes the default button and takes the focus.
  const bool anyChoice = ui_->FFDD1->isEnabled() || ui_->FFDD2->isEnabled();
  ui_->FBForward->setEnabled(anyChoice);
  ui_->FBForward->setText(UiText("~F~ertig stellen"));
  forwardBuilds_ = true;
  ui_->FBCancel->setText(UiText("Abbruch"));
  closeResult_ = QDialog::Rejected;
  ui_->FBForward->setDefault(anyChoice);
  ui_->FBCancel->setDefault(!anyChoice);
  (anyChoice ? ui_->FBForward : ui_->FBCancel)->setFocus();
}

void TFRescueDisk::FBHelpClick() { HelpViewer().ShowContext(kHelpContext); }

// BuildDisk is still on the call stack while building_ is set, so the dialog must not end here;
// the flag waits for the next CancelCheck.
void TFRescueDisk::FBCancelClick() {
  if (building_) {
    cancelPressed_ = true;
    return;
  }
  done(closeResult_);
}

void TFRescueDisk::reject() { FBCancelClick(); }

// Outside a build, QDialog::closeEvent calls reject, which leads to FBCancelClick, so the close
// box also ends the dialog with closeResult_.
void TFRescueDisk::closeEvent(QCloseEvent* event) {
  if (building_) {
    cancelPressed_ = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// BuildDisk clears forwardBuilds_ and ShowInsertDiskPage sets it again, so one visit to the first
// page allows one build.
void TFRescueDisk::ForwardClick() {
  if (forwardBuilds_ && !building_) BuildDisk();
}

void TFRescueDisk::NextFrame() {
  // Runs 1 to 8 and wraps: 7 gives 8, and 8 gives 1.
  frame_ = frame_ % 8 + 1;
  ui_->FAnimate->setPixmap(rescuepictures::WriteDiskFrame(frame_));
}

// The step that produced the code has already finished when its result arrives here, so a cancel
// takes effect only between steps. It replaces even an error code, which keeps an error box from
// following a cancel.
TResult TFRescueDisk::CancelCheck(TResult code) {
  ProcessMessages();
  return cancelPressed_ ? rc::Cancelled : code;
}

void TFRescueDisk::StartStage(QLabel* label) {
  label->setEnabled(true);
  // repaint draws at once; a queued update would wait for the next message processing, which may
  // come only after the stage's work.
  label->repaint();
}

void TFRescueDisk::ShowStatus(QLabel* picture, bool done) {
  picture->setPixmap(done ? rescuepictures::StatusDone() : rescuepictures::StatusFail());
  picture->setVisible(true);
}

// For errors the user may skip, OK gives rc::Ok and Cancel gives the original code. An unready
// drive and the codes under default only inform and always return the code. Since rc::Cancelled
// also comes back as rc::Ok, a caller must keep the real state of its step in a variable of its
// own.
TResult TFRescueDisk::ReportRescueStep(std::int16_t context, TResult code, const std::string& name) {
  const auto ask = [](const std::string& text, TResult code) -> TResult {
    return ShowMessageBox(text, mbkind::Error, mbbtn::OK | mbbtn::Cancel) == idbtn::OK ? rc::Ok : code;
  };
  // The first two characters are the drive: "a:\kernel.sys" gives "A:". A shorter name is taken as
  // it is, since substr only throws when the start lies past the end.
  const std::string drive = NameText(UpperAscii(name.substr(0, 2)));
  switch (code) {
    case rc::Ok:
    case rc::Cancelled:
      return rc::Ok;
    case rc::FileNotOpened:
      return ask(BoxText("Die Datei ") + NameText(name) + BoxText(" kann nicht geöffnet werden!"), code);
    case rc::AccessDenied:
      return ask(BoxText("Auf \"") + NameText(UpperAscii(name)) +
                     BoxText("\" kann nicht zugegriffen werden. Der Zugriff wurde vom Betriebssystem verweigert."),
                 code);
    case rc::DriveNotReady:
      ShowMessageBox(BoxText("Vom Laufwerk ") + drive +
                         BoxText(" kann nicht gelesen werden! Stellen Sie sicher, daß der Datenträger richtig eingelegt ist."),
                     mbkind::Error, mbbtn::OK);
      return code;
    case rc::WriteProtected:
      return ask(BoxText("Der Datenträger ") + drive + BoxText(" ist schreibgeschützt!"), code);
    default:
      // Only this branch uses context; the cases above have texts of their own.
      ShowError(context, code);
      return code;
  }
}

// Must run first: it empties the disk for the later files and fills info, which StageFreeDOS hands
// to MakeBootable. The label is written after the format, and only if that succeeded.
TResult TFRescueDisk::StageFileSystem(DriveNum drive, const std::string& root, TDriveInfo& info) {
  StartStage(ui_->FLFormat);
  TResult e = QueryDriveInfo(drive, info);
  TBootstrap* bootstrap = BootstrapOf(BootstrapRef);
  if (e == rc::Ok) e = bootstrap ? bootstrap->FormatFloppy(drive, TFileSystem::FAT12, info) : rc::GeneralFailure;
  if (e == rc::Ok && floppy::SetVolumeLabel(root, "Dorvix") != floppy::Ok) e = rc::WriteError;
  e = CancelCheck(e);
  ShowStatus(ui_->FIFormat, e == rc::Ok);
  // A failure ends the build whatever the user answers; a cancel ends it without a message.
  if (e != rc::Ok && e != rc::Cancelled) ReportRescueStep(39, e, root);
  return e;
}

// Two codes are kept apart: s is what really happened, e is what the user's answer makes of it.
// Any failure in s skips the remaining steps and shows the fail picture, while e decides whether
// the build goes on. If COMMAND.COM hits a write-protected disk and the user presses OK, s stays
// WriteProtected, e is Ok and StageProgram still runs.
TResult TFRescueDisk::StageFreeDOS(const std::string& root, const TDriveInfo& info) {
  StartStage(ui_->FLDOS);
  TResult s = rc::Ok, e = rc::Ok;
  if (!FileExists(FreeDOSFile)) {
    s = rc::FileNotOpened;
    e = ReportRescueStep(63, s, FreeDOSFile);
  }
  const auto step = [&](std::int16_t context, TResult code, const std::string& name) {
    s = CancelCheck(code);
    e = ReportRescueStep(context, s, name);
  };
  if (s == rc::Ok) step(40, MakeBootable(info, 0, 2), root);
  // Each file is paired with the context number for its own error message.
  for (const auto& [entry, context] : {std::pair<const char*, std::int16_t>{"KERNEL.SYS", 41}, {"COMMAND.COM", 42}}) {
    if (s != rc::Ok) break;
    const std::string target = root + entry;
    step(context, ExtractZipFile(FreeDOSFile, entry, target, nullptr), target);
  }
  // Starts the program that StageProgram copies to the same root later. Both text files use the CR
  // LF line ends of DOS.
  if (s == rc::Ok) step(43, ReplaceFileContents(root + "AUTOEXEC.BAT", "DVDOS.EXE\r\n", false), root + "AUTOEXEC.BAT");
  if (s == rc::Ok) step(43, ReplaceFileContents(root + "CONFIG.SYS", "DOS=HIGH\r\n", false), root + "CONFIG.SYS");
  ShowStatus(ui_->FIDOS, s == rc::Ok);
  // ReportRescueStep has turned a cancel into rc::Ok in e, so it has to be taken from s.
  return s == rc::Cancelled ? rc::Cancelled : e;
}

TResult TFRescueDisk::StageProgram(const std::string& root) {
  StartStage(ui_->FLSetupProgram);
  TResult e = rc::Ok, s = rc::Ok;
  const auto copy = [&](const char* file, std::int16_t missingContext, std::int16_t copyContext) {
    const std::string source = ProgramFolder() + file, target = root + file;
    if (!FileExists(source)) {
      s = rc::FileNotOpened;
      e = ReportRescueStep(missingContext, s, source);
    } else if (!CopyFileOverwriting(source, target)) {
      s = rc::WriteError;
      e = ReportRescueStep(copyContext, s, target);
    }
    e = CancelCheck(e);
  };
  copy("DVDOS.EXE", 44, 45);
  // The settings file is optional: a missing one is passed over, and the result of its copy enters
  // neither s nor e.
  if (e == rc::Ok && s == rc::Ok && FileExists(IniFile)) CopyFileOverwriting(IniFile, root + FileNameOf(IniFile));
  e = CancelCheck(e);
  if (e == rc::Ok && s == rc::Ok) copy("DVDOS.HLP", 46, 47);
  ShowStatus(ui_->FISetupProgram, s == rc::Ok);
  return e;
}

// Writes one file per hard disk and stops at the first failure. Without a hard disk there is
// nothing to save and the stage succeeds.
TResult TFRescueDisk::StageTracks(const std::string& root) {
  StartStage(ui_->FLMBR);
  TResult e = rc::Ok;
  TBootstrap* bootstrap = BootstrapOf(BootstrapRef);
  if (DriveExists(drv::FirstHardDisk)) {
    for (DriveNum d = drv::FirstHardDisk; e == rc::Ok && d <= GetLastHardDisk() && d <= drv::LastHardDisk; ++d) {
      if (!DriveExists(d)) continue;  // numbers may have gaps
      e = bootstrap ? bootstrap->SaveBootTrack(d, DiskFileName(root, d, "mbr")) : rc::GeneralFailure;
    }
  }
  ShowStatus(ui_->FIMBR, e == rc::Ok);
  // The answer is not used, so a failure here ends the build whichever button is pressed.
  ReportRescueStep(49, e, root);
  return CancelCheck(e);
}

// Walks the disks as StageTracks does, but writes the tables held in the bootstrap object.
TResult TFRescueDisk::StageTables(const std::string& root) {
  StartStage(ui_->FLPartTable);
  TResult e = rc::Ok;
  TBootstrap* bootstrap = BootstrapOf(BootstrapRef);
  if (DriveExists(drv::FirstHardDisk)) {
    for (DriveNum d = drv::FirstHardDisk; e == rc::Ok && d <= GetLastHardDisk() && d <= drv::LastHardDisk; ++d) {
      if (!DriveExists(d)) continue;
      const std::size_t i = d - drv::FirstHardDisk;
      TTable* table = nullptr;
      // Either table goes into the same "bmt" file name, so the file alone doesn't tell which kind
      // was picked. A missing bootstrap or table ends in GeneralFailure.
      if (bootstrap) table = TableOf(bootstrap->BMOnDisk[i] ? bootstrap->BMTables[i] : bootstrap->MBRTables[i]);
      e = table ? table->SaveToFile(DiskFileName(root, d, "bmt")) : rc::GeneralFailure;
    }
  }
  ShowStatus(ui_->FIPartTable, e == rc::Ok);
  ReportRescueStep(50, e, root);
  return CancelCheck(e);
}

// Being the last stage, it returns without a CancelCheck; no later stage is left to skip.
TResult TFRescueDisk::StageProfiles(const std::string& root) {
  StartStage(ui_->FLImageTable);
  TBootstrap* bootstrap = BootstrapOf(BootstrapRef);
  TTable* profiles = bootstrap ? TableOf(bootstrap->ProfileTable) : nullptr;
  const TResult e = profiles ? profiles->SaveToFile(root + "Normal.bmi") : rc::GeneralFailure;
  ShowStatus(ui_->FIImageTable, e == rc::Ok);
  ReportRescueStep(51, e, root);
  return e;
}

void TFRescueDisk::BuildDisk() {
  const DriveNum floppyUnit = ui_->FFDD2->isChecked() ? drv::FloppyB : drv::FloppyA;
  // Tests the drive again just before the build, since showEvent's check may be long past and the
  // next step erases the disk.
  if (!ChoiceEnabled(floppyUnit)) return;
  // Has to be set before the first stage, because CancelCheck lets button clicks through.
  building_ = true;
  cancelPressed_ = false;
  ui_->FAnimate->setVisible(true);
  animation_.start();
  ui_->FIWarning->setVisible(false);
  ui_->FBBack->setEnabled(false);
  ui_->FBForward->setEnabled(false);
  forwardBuilds_ = false;
  ui_->FBCancel->setText(UiText("Abbruch"));
  ui_->FBCancel->setDefault(true);
  ui_->FBCancel->setFocus();
  // All labels start grey; StartStage enables them one by one, so the enabled ones show how far
  // the build has come.
  for (QLabel* label : {ui_->FLFormat, ui_->FLDOS, ui_->FLSetupProgram, ui_->FLMBR, ui_->FLPartTable, ui_->FLImageTable})
    label->setEnabled(false);
  for (QLabel* picture : {ui_->FIFormat, ui_->FIDOS, ui_->FISetupProgram, ui_->FIMBR, ui_->FIPartTable, ui_->FIImageTable})
    picture->setVisible(false);
  ui_->FPages->setCurrentWidget(ui_->FPBuildDisk);

  // The stages take the drive letter's character code, 0x41 for 'A' and 0x42 for 'B', not the unit
  // number that ChoiceEnabled expects.
  const DriveNum drive = floppyUnit == drv::FloppyB ? 0x42 : 0x41;
  std::string root;
  GetDriveRoot(drive, root);
  TDriveInfo info{};
  TBootstrap* bootstrap = BootstrapOf(BootstrapRef);

  TResult e = StageFileSystem(drive, root, info);
  if (e == rc::Ok && ui_->FFreeDOS->isChecked()) e = StageFreeDOS(root, info);
  if (e == rc::Ok) e = StageProgram(root);
  if (e == rc::Ok) e = StageTracks(root);
  if (e == rc::Ok) e = StageTables(root);
  if (e == rc::Ok && bootstrap && bootstrap->Installed) e = StageProfiles(root);

  animation_.stop();
  ui_->FAnimate->setVisible(false);
  ui_->FBBack->setEnabled(true);
  // Forward stays off until Back leads to the first page, which enables it for another disk.
  ui_->FBForward->setEnabled(false);
  ui_->FBCancel->setText(UiText(e == rc::Ok ? "Schließen" : "Abbruch"));
  // Accepted means that no stage ended the build; an error the user passed over with OK still
  // counts, even though its fail picture is showing.
  closeResult_ = e == rc::Ok ? QDialog::Accepted : QDialog::Rejected;
  ui_->FBCancel->setFocus();
  building_ = false;
  cancelPressed_ = false;
}
