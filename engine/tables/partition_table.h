// A disk's MBR table (kind 0) or the boot manager's partition list of a disk (kind 1); also the
// base of the logical-drive table.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk/write_guard.h"
#include "engine/fs/fs_types.h"
#include "engine/tables/copy_progress.h"
#include "engine/tables/extended_chain.h"
#include "engine/tables/table.h"

struct TEntryVolume;
struct TDiskPicture;
struct TWriteTarget;

class TPartitionTable : public TTable {
 public:
  // Takes the disk's record from the drive table (its failure code goes to Err). The entries are
  // still empty: Create reads them.
  TPartitionTable(std::uint8_t kind, DriveNum drive, std::uint32_t firstSector, std::uint32_t lastSector,
                  std::uint8_t* pModified, TResult& err);
  ~TPartitionTable() override;

  // Constructs the table and, without error, reads it (ReadTable). The object is returned also
  // when Err is not 0; the caller then frees it.
  static std::unique_ptr<TPartitionTable> Create(std::uint8_t kind, DriveNum drive, std::uint32_t firstSector,
                                                 std::uint32_t lastSector, std::uint8_t* pModified, TResult& err);

  TResult Check() override;
  TResult DeleteEntry(std::uint8_t index) override;
  TResult AddEntry(std::uint8_t index, const TTableEntry& entry) override;
  TResult ChangeEntry(std::uint8_t index, TTableEntry& entry) override;
  bool SetActive(std::uint8_t index) override;
  bool MoveEntry(std::uint8_t from, std::uint8_t to) override;
  bool IsUsed(std::uint8_t index) override;
  void GetName(std::string& name) override;
  void GetEntryText(std::uint8_t index, std::string& text) override;
  TResult ReadTable() override;
  TResult WriteTable() override;
  TResult PrintTable() override;
  TResult LoadFromFile(const std::string& fileName, bool& ok) override;
  TResult SaveToFile(const std::string& fileName) override;
  void GetHeaderLine(std::string& line) override;
  void GetLineText(std::uint8_t index, std::string& line) override;

  virtual void ClearEntry(std::uint8_t index);
  virtual TResult GetEntry(std::uint8_t index, TTableEntry& entry);
  virtual TResult GetSizeLimits(std::uint8_t index, std::uint32_t& minSectors, std::uint32_t& maxSectors);
  virtual TResult IsInUse(std::uint8_t index, bool& inUse);
  virtual TResult AnyInUse(bool& inUse);
  virtual TResult CanFormat(std::uint8_t index, TFileSystem fileSystem, bool& possible);
  virtual TResult Format(std::uint8_t index, TFileSystem fileSystem);
  // The type a format of the entry with the file system gives it (its present one for a file
  // system without a type of its own); nothing is read or written.
  TResult FormatType(std::uint8_t index, TFileSystem fileSystem, std::uint8_t& id);
  virtual bool HasExtended();
  // An entry of a disk's table (kinds 0 and 1) whose partition holds logical drives: it is neither
  // formatted nor copied, nor a copy target. A logical drive never counts as one.
  bool HoldsLogicalDrives(std::uint8_t index) const;
  virtual TResult CopyBegin(std::uint8_t source, TableRef dest, std::uint8_t destIndex, void* userData,
                            TCopyProgress progress, std::uint32_t& count);
  virtual TResult CopyStep(std::uint32_t sectors);
  // With WriteTable the destination's table is written too, after everything else of the copy and
  // before the sectors that make it a volume (a FAT copy's final boot record, another file
  // system's signatures), so that the volume never stands under the entry's old type.
  virtual TResult CopyEnd(std::uint8_t source, TableRef dest, std::uint8_t destIndex, bool writeTable = false);
  virtual TResult FindFreeStart(std::uint32_t& sector);
  virtual TResult FindFreeEnd(std::uint32_t start, std::uint32_t& endSector);
  // Leaves no old boot record at the start of an entry that gets no file system of its own.
  TResult ClearStart(std::uint8_t index);
  // Asked before the first write of a job that ends with writing the table: 0 when the table was
  // read and its writer takes it (run with sector writes held back), else that code. Nothing is
  // written.
  virtual TResult CheckWritable();
  // The same for the table with Entry at Index, as the job will leave it; the entry also has to
  // pass the table's checks against the others.
  TResult CheckWritableWith(std::uint8_t index, const TTableEntry& entry);
  // The sectors a write of this table puts its records on: the MBR, the boot manager's track, or
  // the chain's EBRs.
  void AllowTableSectors(TWriteScope& scope) const;

  // CHS conversion on the table's disk (the computed value is stored even when the check fails).
  TResult ChsToLba(const TCHS& chs, std::uint32_t& sector) const;
  TResult LbaToChs(std::uint32_t sector, TCHS& chs) const;

  TableRef ProfileTableRef = nullptr;  // the boot-profile table of a kind-1 table, else none
  std::unique_ptr<TDriveInfo> Drive;   // the disk's record, owned by the table
  std::array<TTableEntry, kMaxTableEntries> Entries{};
  std::uint32_t FirstSector = 0;  // lowest sector a partition may start at
  std::uint32_t LastSector = 0;   // highest sector a partition may use
  TFSCopyData* CopyContext = nullptr;  // between CopyBegin and CopyEnd; freed with the table
  std::vector<TWriteScope::TRange> CopyWrites;  // what the running copy may write

  // Code of the last ReadTable. While it is not 0 the entries are not the disk's table: edits,
  // formatting, copies into the table, writes (except of an empty table) and saves are refused
  // with it, until a read succeeds or LoadFromFile replaces every entry.
  TResult ReadResult = rc::Ok;
  // The entries as last read from or written to the disk: a formatted entry may not grow over a
  // partition that is still there.
  std::array<TTableEntry, kMaxTableEntries> DiskEntries{};

 protected:
  bool ValidIndex(std::uint8_t index) const { return index < EntryCount(); }
  // The consistency check of Check on any set of entries (a loaded file's before it is taken).
  TResult CheckEntries(const std::array<TTableEntry, kMaxTableEntries>& entries) const;
  // Check's rules for the one entry at Index among the others.
  TResult CheckEntryAmong(const std::array<TTableEntry, kMaxTableEntries>& entries, std::uint8_t index) const;
  // 229 when a chain of these items, its EBRs on Records, would put an EBR or a drive where the
  // disk still holds something else than this chain (a partition whose removal is not yet saved).
  TResult CheckChainPlace(const TChainItems& items, const std::vector<std::uint32_t>& records) const;
  std::uint32_t CylinderSize() const;
  // The last sector before the next partition still on disk after the entry at Index
  // (LastSector when none follows).
  std::uint32_t DiskFreeEnd(std::uint8_t index) const;
  // An entry whose sectors no format, copy or clearing may write: one holding logical drives, one
  // at sector 0 (the MBR) or one that ends before it starts.
  bool TakesNoFileSystem(std::uint8_t index) const;
  bool TakesNoFileSystem(const TTableEntry& entry) const;
  // Asked before anything is written into the partition of the entry at Index, over Range (its
  // place, or the place a resize gives it): 201 when it takes no file system, 223 when the range
  // shares a sector with anyone else the disk's picture holds: the MBR, an EBR, a partition or a
  // logical drive any reader lists, a partition the disk's table as last read or written still
  // holds, or another entry of this table.
  TResult CheckWriteInto(std::uint8_t index, const TTableEntry& range) const;
  // The disk's picture with this table's entries (all but Index) and its entries as last read or
  // written added.
  TResult ReadPicture(std::uint8_t index, TDiskPicture& picture) const;
  // How far the entry at Index may reach from its first sector, at most to Limit, before another
  // owner of the picture begins (never before Entry's own end).
  std::uint32_t PictureFreeEnd(std::uint8_t index, const TTableEntry& entry, std::uint32_t limit) const;
  TWriteTarget TargetAt(const TTableEntry& range) const;
  void AddEntriesTo(const std::array<TTableEntry, kMaxTableEntries>& entries, std::uint8_t skip,
                    TDiskPicture& picture) const;
  // 220 when entries taken from a file would lose the disk's present logical drives: an extended
  // entry over them that does not hold every drive and EBR of their chain, or another entry over them.
  TResult CheckKeepsLogicalDrives(const std::array<TTableEntry, kMaxTableEntries>& entries) const;
  // A type whose size its chain of logical drives judges: 05h and 0Fh, in a disk's table also 85h.
  bool SizedByChain(std::uint8_t id) const;
  // Frees the copy context and unlocks the volumes it holds.
  void ReleaseCopyContext();
  void AllowCopyWrites(TWriteScope& scope) const;
  // The end of a whole FAT copy into the entry at Index: Entry (as the copy leaves it) gets its
  // fit to the cylinder, the volume its final boot record, written last.
  TResult FinishCopiedFAT(std::uint8_t index, TFSCopyData& copy, TTableEntry& entry);
  // The checks before an entry's volume is formatted or cleared, then the volume opened (letter
  // volumes cut to the entry's size); Size is the entry's.
  TResult OpenEntryToWrite(std::uint8_t index, TEntryVolume& volume, std::uint32_t& size);
  TResult ReadEntries();
  // The table's checks and its writer, without the flush and the bookkeeping of WriteTable.
  TResult WriteEntries();
  void StoreReadEntry(std::uint8_t index, std::uint8_t boot, std::uint8_t position, std::uint32_t first,
                      std::uint32_t last, std::uint8_t id, const std::string& name);
};
