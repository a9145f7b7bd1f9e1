// Command-line mode of DVWin: options and scripts that show, activate, add, retype and copy
// partitions, reinitialise, load and clear master boot records and request a restart, each
// written as German lines (stored form, CP850) through WriteLine.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/tables/table_entry.h"

class TBootstrap;
class TPartitionTable;

class TCommandLine {
 public:
  using TStartCommands = std::array<std::int16_t, 10>;

  // Params: the program's parameters without the program name, UTF-8.
  explicit TCommandLine(std::vector<std::string> params);
  // Destroys the boot-manager object, which may write partition types back to the disks.
  virtual ~TCommandLine();
  TCommandLine(const TCommandLine&) = delete;
  TCommandLine& operator=(const TCommandLine&) = delete;

  // The construction walk: builds the boot-manager object, decides the access, reads "Y",
  // "HIDDEN", "LOG" and "PASSWORD" and reports the construction code. Kept apart from the C++
  // constructor so that the overrides of a derived class take part. Returns the construction code.
  TResult Create();

  virtual void WriteBanner();
  virtual void ReinitMBR(DriveNum disk);
  virtual void LoadMBR(const std::string& value, DriveNum disk);
  virtual void DoMBR(const std::string& value, DriveNum disk);
  virtual void ClearMBR(DriveNum disk);
  // Asks per disk (every hard disk for F3h) and clears the ones confirmed with Yes; a disk with
  // the boot manager is cleared without a question while no error has been reported.
  virtual void ClearMBRConfirm(DriveNum disk);
  virtual void ShowTable(DriveNum disk);
  // Index: entry index; values at or beyond the table's entry count name no entry.
  virtual void ActivatePartition(std::uint8_t index, DriveNum disk);
  virtual void AddPartition(const std::string& value, DriveNum disk);
  virtual void ChangePartitionType(const std::string& value, std::uint8_t index, DriveNum disk);
  virtual void CopyPartition(std::uint8_t sourceIndex, std::uint8_t destIndex, DriveNum sourceDisk,
                             DriveNum destDisk);
  virtual void DoPartition(const std::string& value, DriveNum disk);
  virtual void Reboot(const std::string& value);
  virtual void ShowHelp();
  // Text in stored form, without "Fehler: ".
  virtual void WriteError(const std::string& text);
  virtual void ReportError(TResult code);
  virtual bool MatchKeyword(std::string_view name, std::string_view keyword, std::size_t minLen);
  // False (after writing the error) when the parameter is malformed or names no hard disk.
  virtual bool SplitParameter(const std::string& param, std::string& name, std::string& value, DriveNum& disk);
  virtual void ExecuteOption(const std::string& name, const std::string& value, DriveNum disk);
  // One line of output in stored form; nothing here (the windowed program shows it).
  virtual void WriteLine(const std::string& text);
  virtual void Execute();

  void DoPassword(const std::string& value);
  void RunScript(const std::string& fileName);
  void AddStartCommand(const std::string& value);

  std::unique_ptr<TBootstrap> BootstrapRef;
  bool RunGui = true;
  TStartCommands StartCommands{};
  bool Hidden = false;
  bool ErrorFlag = false;
  bool AccessGranted = false;
  TResult CreateError = rc::Ok;

  // Scripts that run scripts stop at this depth.
  static constexpr int kMaxScriptDepth = 16;

 protected:
  // Set while the password check of the construction walk writes its lines.
  bool InPasswordCheck = false;
  const std::vector<std::string>& Params() const { return params_; }

 private:
  // Sets the process exit code unless an error was reported in this run.
  void SetExitCode(int code);
  // The table the operations work on (the boot manager's list on a disk that carries it), or
  // nullptr after reporting why there is none or why it cannot be used.
  TPartitionTable* UsableTable(DriveNum disk, bool bootManagerList = true);
  // The holder cell of that table.
  TableRef TableCell(DriveNum disk, bool bootManagerList = true) const;
  bool BMOnDisk(DriveNum disk) const;
  void AddBootProfile(const std::string& name, std::uint8_t index, DriveNum disk);
  void WriteDiskMessage(const char* text, const char* article, const char* diskWord, const char* tail,
                        DriveNum disk, bool asError);

  std::vector<std::string> params_;
  int scriptDepth_ = 0;
  // Per hard disk and table (0 the MBR table, 1 the boot manager's list): its read code, asked
  // once; -1 while not asked.
  std::array<std::array<int, 2>, 8> tableCodes_{};
};
