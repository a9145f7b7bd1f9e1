// The model of all hard disks for one run: one MBR table per disk, the boot manager's list of
// every disk that carries it, the boot-profile table, and the questions the start-up asks.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/fs/fs_types.h"
#include "engine/tables/table_entry.h"

class TBootstrap {
 public:
  // Per hard disk 80h..87h, index = disk - 80h.
  using TDiskCells = std::array<TableRef, 8>;
  using TDiskFlags = std::array<bool, 8>;

  explicit TBootstrap(TResult& err);  // Create
  virtual ~TBootstrap();              // Destroy
  TBootstrap(const TBootstrap&) = delete;
  TBootstrap& operator=(const TBootstrap&) = delete;

  virtual TResult FindBootManagerDisk(std::uint8_t& disk);
  virtual TResult IsBootManagerOutdated(std::uint8_t disk, bool& outdated);
  virtual TResult IsBootManagerIncompatible(std::uint8_t disk, bool& incompatible);
  virtual TResult RefreshBootstrap(std::uint8_t disk);
  virtual TResult HasPassword(bool& hasPwd);
  virtual TResult CheckPassword(const std::string& text, bool& ok);
  virtual TResult SetPassword(const std::string& text);
  virtual TResult FormatFloppy(DriveNum drive, TFileSystem fileSystem, TDriveInfo& info);
  virtual TResult RestoreBootTrack(std::uint8_t disk, const std::string& fileName);
  virtual TResult SaveBootTrack(std::uint8_t disk, const std::string& fileName);

  virtual TResult CopyTypesToMBR(TableRef mbrTable, TableRef bmTable);
  virtual TResult CopyTypesFromMBR(TableRef bmTable, TableRef mbrTable);

  // The cell of a hard disk (80h..87h) in MBRTables / BMTables; nullptr outside that range.
  TableRef MBRTableCell(DriveNum disk) const;
  TableRef BMTableCell(DriveNum disk) const;

  bool Installed = false;
  TDiskFlags BMOnDisk{};     // the boot-profile table keeps a pointer to this array
  TDiskCells MBRTables{};    // cells allocated once per processed disk, freed in the destructor
  TDiskCells BMTables{};     // a cell holds nil on a disk without the boot manager
  // Always a cell; it holds nil unless the boot manager is installed. Reach the table through
  // TableOf, as for every cell.
  TableRef ProfileTable = nullptr;
  std::uint8_t RestartNeeded = 0;  // every table's PModified

 private:
  TResult CreateBootManagerTable(std::uint8_t index, std::uint32_t firstSector);
  TResult CreateProfileTable();
  void AttachProfileTable(std::uint8_t index);
  TDriveInfo DiskRecord(std::uint8_t index) const;
  TResult DetectOnDisk(std::uint8_t disk, bool& outdated, bool& incompatible) const;

  // The cells themselves; the public fields point into them.
  std::array<std::unique_ptr<TTableHolder>, 8> mbrCells_;
  std::array<std::unique_ptr<TTableHolder>, 8> bmCells_;
  std::unique_ptr<TTableHolder> profileCell_;
};
