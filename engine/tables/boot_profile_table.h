// The boot-profile table (kind 3): the boot manager's menu of 15 profiles, kept in step with
// the boot-manager lists of the disks and saved to the profile file ("bmi").
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "engine/bootmgr/boot_menu.h"
#include "engine/bootmgr/boot_menu_types.h"
#include "engine/tables/image_table.h"

class TBootProfileTable : public TImageTable {
 public:
  using TDiskTables = std::array<TableRef, 8>;  // index = disk - 80h
  using TDiskFlags = std::array<bool, 8>;

  // Tables: per present disk its boot-manager list table (or its MBR table), nil for an absent
  // disk; the cells belong to the creator. Reads the profiles when Err is still 0.
  TBootProfileTable(const TDiskTables& tables, std::uint8_t* pModified, const TDiskFlags* bmOnDisk, TResult& err);
  // Writes back the table's DefaultNight when it differs from the stored one; nothing else.
  ~TBootProfileTable() override;

  TResult Check() override;
  TResult DeleteEntry(std::uint8_t index) override;
  bool IsUsed(std::uint8_t index) override;
  TResult ReadTable() override;
  TResult WriteTable() override;
  // 101 when the file cannot be written, 201 when a name or password holds a byte that an INI
  // line cannot carry (CR, LF, NUL); nothing is written then. The file gets mode 0600.
  TResult SaveToFile(const std::string& fileName) override;

  TResult CheckReferences(std::uint8_t from, std::uint8_t to) override;
  void ClearEntry(std::uint8_t index) override;
  TResult RemovePartitionRefs(std::uint8_t disk, std::uint8_t index) override;
  TResult SwapPartitionRefs(std::uint8_t disk, std::uint8_t a, std::uint8_t b) override;

  TDiskTables Tables{};
  std::uint8_t Default = 0;
  std::uint8_t ExtraProfile = kNoExtraProfile;
  std::uint8_t DefaultNight = 0;
  TBootProfiles Profiles{};
  const TDiskFlags* BMOnDisk = nullptr;

 private:
  bool CarriesBootManager(DriveNum disk) const;
  TBootMenuIndexes Indexes() const { return {Default, ExtraProfile, DefaultNight}; }
};
