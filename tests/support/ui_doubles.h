// Doubles for the window tests: message boxes answered from a list, the shell, the help viewer
// and the file dialogs recorded, a boot-manager object and tables kept in memory.
#pragma once
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/messages.h"
#include "engine/common/text_convert.h"
#include "engine/tables/bootstrap.h"
#include "engine/tables/partition_table.h"
#include "ui/standins/file_dialogs.h"
#include "ui/standins/help_viewer.h"
#include "ui/standins/shell.h"

namespace dvtest {

// One recorded box. Show() fills it with text converted from code page 1252, ShowPlain() stores
// its text as passed and sets Kind to -1, so a test can tell the two apart.
struct ShownBox {
  std::string Text;  // UTF-8
  std::string Caption;
  int Kind = 0;
  int HelpContext = 0;
  bool HasHelp = false;
};

// Answers each box with the next queued button (or its first button) and records it.
class RecordingMessages : public IMessageHandler {
 public:
  // Registers this object as the message handler. The destructor sets the handler to null and does
  // not bring back an earlier one, so two of these should not be alive at the same time.
  RecordingMessages() { SetMessageHandler(this); }
  ~RecordingMessages() override { SetMessageHandler(nullptr); }
  int Show(const TMessageBox& box) override {
    Boxes.push_back({Cp1252ToUtf8(box.Text), Cp1252ToUtf8(box.Caption), box.Kind, box.HelpContext, box.HasHelp});
    // The callback runs after the box is recorded but before an answer is picked, so it may queue
    // the answer for this very box. It gets a reference into Boxes and must not use it after
    // adding to or clearing that vector.
    if (OnBox) OnBox(Boxes.back());
    // A queued answer is returned without checking that the box offers that button. An answer left
    // over from one box goes to the next.
    if (!Answers.empty()) {
      const int answer = Answers.front();
      Answers.pop_front();
      return answer;
    }
    return box.Buttons.empty() ? idbtn::OK : box.Buttons.front();
  }
  // Plain texts use up no queued answer and do not call OnBox.
  void ShowPlain(const std::string& text) override { Boxes.push_back({text, "", -1, 0, false}); }
  QStringList Texts() const {
    QStringList texts;
    for (const ShownBox& box : Boxes) texts << QString::fromStdString(box.Text);
    return texts;
  }
  std::vector<ShownBox> Boxes;
  std::deque<int> Answers;
  std::function<void(const ShownBox&)> OnBox;
};

// Stands in for the shell while it lives: a request starts nothing, it is noted and answered with
// Result.
class RecordingShell : public IShell {
 public:
  RecordingShell() { SetShell(this); }
  ~RecordingShell() override { SetShell(nullptr); }
  int Execute(const QString& verb, const QString& file, const QString& parameters) override {
    // The three parts are joined with bars, so a verb "open" for a.txt without parameters is kept
    // as "open|a.txt|".
    Requests << verb + "|" + file + "|" + parameters;
    return Result;
  }
  QStringList Requests;
  int Result = shellresult::Started;
};

// Notes the help contexts asked for, in call order, and opens no viewer.
class RecordingHelp : public IHelpViewer {
 public:
  RecordingHelp() { SetHelpViewer(this); }
  ~RecordingHelp() override { SetHelpViewer(nullptr); }
  void ShowContext(int context) override { Contexts.push_back(context); }
  std::vector<int> Contexts;
};

// Answers the open and save dialogs with a queued file (nothing: Cancel) and records requests.
class ScriptedFileDialogs : public IFileDialogs {
 public:
  ScriptedFileDialogs() { SetFileDialogs(this); }
  ~ScriptedFileDialogs() override { SetFileDialogs(nullptr); }
  std::optional<QString> Open(const TFileDialogRequest& request, QWidget*) override { return Next(request); }
  std::optional<QString> Save(const TFileDialogRequest& request, QWidget*) override { return Next(request); }
  std::vector<TFileDialogRequest> Requests;
  std::deque<std::optional<QString>> Answers;

 private:
  // Open and Save share one queue, so answers must be queued in the order in which the dialogs
  // appear. An empty queue and a queued nullopt both mean Cancel, but the nullopt is used up by
  // the call.
  std::optional<QString> Next(const TFileDialogRequest& request) {
    Requests.push_back(request);
    if (Answers.empty()) return std::nullopt;
    // The answer is copied out before pop_front(), which destroys the queue's front element.
    const bool given = Answers.front().has_value();
    const QString file = given ? *Answers.front() : QString();
    Answers.pop_front();
    return given ? std::optional<QString>(file) : std::nullopt;
  }
};

// A partition table held in memory: entries used when their ID is not 0; reading restores the
// last written (or initial) entries; checking and writing answer what the test sets, adding and
// changing too when the test sets a code for them.
class MemoryTable : public TPartitionTable {
 public:
  MemoryTable(std::uint8_t kind, DriveNum disk, const TDriveInfo& drive, std::uint8_t* pModified = nullptr)
      : TPartitionTable(kind, disk, 0, drive.MaxSector, pModified, ignored_) {
    *Drive = drive;
  }
  // The index is compared first, so an index past the table is reported as unused and Entries is
  // not touched.
  bool IsUsed(std::uint8_t index) override { return index < EntryCount() && Entries[index].ID != 0; }
  TResult Check() override { return CheckResult; }
  // The rows are restored even when NextReadResult is an error. A test can therefore have a table
  // whose read failed but which still holds entries.
  TResult ReadTable() override {
    ++Reads;
    Entries = Stored;
    Modified = false;
    // Keeps the code in ReadResult and returns the same value.
    return ReadResult = NextReadResult;
  }
  // A set error returns before anything changes: Stored keeps the old rows and Modified stays set,
  // so a later ReadTable() drops the edits. A successful write also sets the flag behind
  // PModified, if there is one.
  TResult WriteTable() override {
    if (WriteResult != rc::Ok) return WriteResult;
    Stored = Entries;
    Modified = false;
    if (PModified) *PModified = 1;
    return rc::Ok;
  }
  bool HasExtended() override { return false; }
  // A set AddResult replaces the base call altogether, so the entry is not added even when the
  // code is rc::Ok. ChangeEntry() treats ChangeResult in the same way.
  TResult AddEntry(std::uint8_t index, const TTableEntry& entry) override {
    return AddResult ? *AddResult : TPartitionTable::AddEntry(index, entry);
  }
  TResult ChangeEntry(std::uint8_t index, TTableEntry& entry) override {
    return ChangeResult ? *ChangeResult : TPartitionTable::ChangeEntry(index, entry);
  }
  void GetName(std::string& name) override {
    // Disks are numbered from 1: drive 80h minus 7Fh gives "1. Festplatte".
    name = Kind == 2 ? Oem("Erweiterte Partitionstabelle") : std::to_string(Drive->Drive - 0x7F) + ". " + Oem("Festplatte");
  }
  // Sets an entry both in memory and as stored.
  void Put(std::uint8_t index, std::uint8_t id, std::uint32_t first, std::uint32_t last, std::string name = {},
           std::uint8_t boot = 0, std::uint8_t letter = drv::None) {
    TTableEntry e;
    e.ID = id;
    e.First = first;
    e.Last = last;
    e.Name = std::move(name);
    e.Boot = boot;
    e.Letter = letter;
    // Goes straight into the arrays without AddEntry(), so no checks run, AddResult has no effect
    // and Modified stays as it was. The index must lie inside the table.
    Entries[index] = e;
    Stored[index] = e;
  }
  std::array<TTableEntry, kMaxTableEntries> Stored{};
  TResult CheckResult = rc::Ok;
  TResult NextReadResult = rc::Ok;  // what every read answers, kept as the table's ReadResult
  TResult WriteResult = rc::Ok;
  std::optional<TResult> AddResult, ChangeResult;
  int Reads = 0;

 private:
  TResult ignored_ = 0;
};

// A drive record with the given geometry (512-byte sectors).
inline TDriveInfo DriveRecord(DriveNum disk, std::uint16_t cylinders, std::uint16_t heads, std::uint16_t spt) {
  TDriveInfo info;
  info.Drive = disk;
  info.Cylinders = cylinders;
  info.Heads = heads;
  info.SectorsPerTrack = spt;
  info.BytesPerSector = 512;
  // MaxSector is the last sector's address, not the count: 300 cylinders of 16 heads and 63
  // sectors give 302400 - 1 = 302399. The cast makes the product 32 bits wide and unsigned.
  info.MaxSector = static_cast<std::uint32_t>(cylinders) * heads * spt - 1;
  return info;
}

// The boot-manager object of a test: tables in memory, the answers the test sets.
class FakeBootstrap : public TBootstrap {
 public:
  struct Setup {
    TResult CreateResult = rc::Ok;
    std::vector<TDriveInfo> Disks;
    std::vector<bool> BootManager;  // per disk
    bool HasPassword = false;
    TResult HasPasswordResult = rc::Ok;
    std::string Password;  // stored form
    TResult CheckPasswordResult = rc::Ok;
    bool Outdated = false;
    TResult RestoreResult = rc::Ok;
    TResult SaveResult = rc::Ok;
  };
  // The setup is captured by value, so the caller's copy may go away and the factory can be called
  // again. The pointer stored through made does not own the object and is valid only as long as
  // the returned one lives.
  static std::function<std::unique_ptr<TBootstrap>(TResult&)> Factory(Setup setup, FakeBootstrap** made = nullptr) {
    return [setup, made](TResult& err) {
      auto fake = std::make_unique<FakeBootstrap>(setup, err);
      if (made) *made = fake.get();
      return std::unique_ptr<TBootstrap>(std::move(fake));
    };
  }
  FakeBootstrap(const Setup& setup, TResult& err) : TBootstrap(err), setup_(setup) {
    // Set after the base constructor, so the test's code is what the caller sees. The tables below
    // are built even when it is an error.
    err = setup.CreateResult;
    MBRTables.fill(nullptr);
    BMTables.fill(nullptr);
    ProfileTable = nullptr;
    Installed = false;
    RestartNeeded = 0;
    for (std::size_t i = 0; i < setup.Disks.size(); ++i) {
      const auto disk = static_cast<DriveNum>(0x80 + i);
      // The tables get the address of RestartNeeded, so a successful WriteTable() on one of them
      // sets it to 1.
      mbr_[i] = std::make_unique<MemoryTable>(0, disk, setup.Disks[i], &RestartNeeded);
      // The base keeps the address of the holder, not of the table. A table put into the same
      // holder later is therefore seen through the same pointer.
      MBRTables[i] = &mbr_[i];
      // BootManager may be shorter than Disks; disks beyond its end count as having no boot
      // manager.
      BMOnDisk[i] = i < setup.BootManager.size() && setup.BootManager[i];
      if (BMOnDisk[i]) {
        bm_[i] = std::make_unique<MemoryTable>(1, disk, setup.Disks[i], &RestartNeeded);
        BMTables[i] = &bm_[i];
        Installed = true;
      }
    }
    if (Installed) {
      // The profile table is given no flag to set, so writing it leaves RestartNeeded alone. It
      // uses the record of the first disk whichever disk holds the boot manager.
      profiles_ = std::make_unique<MemoryTable>(0, 0x80, setup.Disks[0]);
      ProfileTable = &profiles_;
    }
  }
  // The holders are members of this class and are destroyed before the base destructor runs.
  // Clearing the base's pointers first keeps it from seeing dangling ones.
  ~FakeBootstrap() override {
    MBRTables.fill(nullptr);
    BMTables.fill(nullptr);
    ProfileTable = nullptr;
  }
  // Gives null when no table was made for that disk. The index must be below 8, the size of the
  // arrays.
  MemoryTable* Mbr(int i) { return static_cast<MemoryTable*>(mbr_[i].get()); }
  MemoryTable* Bm(int i) { return static_cast<MemoryTable*>(bm_[i].get()); }
  MemoryTable* Profiles() { return static_cast<MemoryTable*>(profiles_.get()); }

  TResult HasPassword(bool& hasPwd) override {
    hasPwd = setup_.HasPassword;
    return setup_.HasPasswordResult;
  }
  TResult CheckPassword(const std::string& text, bool& ok) override {
    CheckedPasswords.push_back(text);
    // The comparison is reported in ok even when the returned code is an error, so a test can set
    // the two independently.
    ok = text == setup_.Password;
    return setup_.CheckPasswordResult;
  }
  TResult IsBootManagerOutdated(std::uint8_t, bool& outdated) override {
    outdated = setup_.Outdated;
    return rc::Ok;
  }
  TResult IsBootManagerIncompatible(std::uint8_t, bool& incompatible) override {
    incompatible = false;
    return rc::Ok;
  }
  // The restore installs the boot manager on the disk (a new list table) unless it fails.
  TResult RestoreBootTrack(std::uint8_t disk, const std::string& fileName) override {
    Restores.push_back(fileName);
    // The file name is already recorded at this point, but a failed restore installs nothing.
    if (setup_.RestoreResult != rc::Ok) return setup_.RestoreResult;
    const int i = disk - 0x80;
    bm_[i] = std::make_unique<MemoryTable>(1, disk, setup_.Disks[i], &RestartNeeded);
    // Lets the test fill the new list before BMTables points to it.
    if (RestoredList) RestoredList(*static_cast<MemoryTable*>(bm_[i].get()));
    BMTables[i] = &bm_[i];
    BMOnDisk[i] = true;
    Installed = true;
    return rc::Ok;
  }
  TResult SaveBootTrack(std::uint8_t, const std::string& fileName) override {
    // Only the name is kept; no file is written.
    Saves.push_back(fileName);
    return setup_.SaveResult;
  }
  std::vector<std::string> CheckedPasswords, Restores, Saves;
  std::function<void(MemoryTable&)> RestoredList;

 private:
  Setup setup_;
  std::array<TTableHolder, 8> mbr_, bm_;
  TTableHolder profiles_;
};

}  // namespace dvtest
