// The jobs that write into a disk's partitions, on a fuzzed disk: a format or the clearing of an
// MBR entry's start, a copy between two MBR entries that writes the table, an add of a new entry
// with its format as the command line does it, and a format or clearing of a logical drive.
// Before the job the disk is read as the kernel and sfdisk read it (the independent walk of the
// tests); every write that reaches the disk is recorded, and a write into a sector that either
// reader gives to anyone but the job's target (another partition, a table, the copy's source) is
// a finding. The MBR, and for a logical drive its chain's EBRs, are tables the job may save.
// Input: the disk byte of disk_records, four job bytes (the job, two entry numbers or a file
// system, a size in MB for the add), then sector records.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/tables/extended_partition_table.h"
#include "engine/tables/partition_table.h"
#include "fuzz/support/harness_env.h"
#include "support/reference_walk.h"

namespace {

const std::vector<dvfuzz::TDiskGeometry> kDisks = {{1024, 255, 63}, {4000, 16, 63}, {1100, 240, 63}};
std::vector<std::shared_ptr<dvfuzz::SparseStore>> g_disks;
std::vector<dvfuzz::TSectorRange> g_writes;

constexpr std::size_t kJobBytes = 4;
constexpr std::uint32_t kSectorsPerMB = 2048;
// Copies read every sector of a volume they do not know: larger ones only cost time.
constexpr std::uint32_t kLargestCopy = 1u << 18;

enum class Job { Format, Clear, Copy, Add, LogicalFormat, LogicalClear, Count };

std::uint8_t KeepCopying(void*, std::uint32_t, std::uint32_t, double) { return rc::Ok; }

TFileSystem FileSystemOf(std::uint8_t b) {
  const TFileSystem all[] = {TFileSystem::FAT16, TFileSystem::FAT32, TFileSystem::FAT12, TFileSystem::DESTROYED};
  return all[b % 4];
}

std::uint32_t Sectors(const TTableEntry& e) { return e.Last >= e.First ? e.Last - e.First + 1 : 0; }

// What the job may write besides a sector no reader gives to anyone.
struct TAllowance {
  bool Set = false;          // a target was named
  std::uint32_t Target = 0;  // first sector of the partition written into
  bool Logical = false;
  std::uint32_t ChainFirst = 0, ChainLast = 0;  // with Logical: the extended partition
};

bool OwnedByTarget(const dvref::OwnedSpan& s, const TAllowance& a) {
  if (s.Kind == dvref::OwnerKind::Table) {
    if (s.First == 0) return true;
    return a.Logical && s.First >= a.ChainFirst && s.Last <= a.ChainLast;
  }
  if (!a.Set) return false;
  if (a.Logical)
    return (s.Kind == dvref::OwnerKind::Logical && s.First == a.Target) ||
           (s.Kind == dvref::OwnerKind::Container && s.First == a.ChainFirst);
  return s.Kind == dvref::OwnerKind::Primary && s.First == a.Target;
}

void Judge(const dvref::DiskReading& before, const TAllowance& allowance, Job job) {
  for (const dvfuzz::TSectorRange& w : g_writes)
    for (const dvref::OwnedSpan& s : before.Union) {
      // Sector 0 is the MBR, the table any job may save, also where an entry from sector 0 (which
      // every reader lists) claims it: the table is written back with that entry as it was read.
      const std::uint64_t first = std::max<std::uint64_t>(w.First, 1);
      if (first > w.Last || w.Last < s.First || first > s.Last || OwnedByTarget(s, allowance)) continue;
      std::fprintf(stderr,
                   "\n*** job %d wrote sectors %llu-%llu into the %s %llu-%llu, which is not its target (from %u)\n",
                   static_cast<int>(job), static_cast<unsigned long long>(w.First),
                   static_cast<unsigned long long>(w.Last), dvref::KindName(s.Kind),
                   static_cast<unsigned long long>(s.First), static_cast<unsigned long long>(s.Last),
                   allowance.Target);
      std::abort();
    }
}

// The add of the command line: the first free entry over the first free area (Size MB of it, or
// all), the type of the file system it takes, the start cleared, the table written, the format.
void AddAsTheCommandLine(TPartitionTable& table, std::uint8_t sizeMB, TAllowance& allowance) {
  std::uint8_t index = 0;
  while (index < 4 && table.IsUsed(index)) ++index;
  if (index >= 4) return;
  TTableEntry entry;
  if (table.GetEntry(index, entry) != rc::Ok || entry.Last < entry.First) return;
  if (sizeMB != 0 && std::uint64_t{sizeMB} * kSectorsPerMB <= Sectors(entry)) {
    TCHS chs;
    if (table.LbaToChs(std::min(entry.First + sizeMB * kSectorsPerMB, entry.Last), chs) != rc::Ok) return;
    chs.Head = table.Drive->Heads - 1u;
    chs.Sector = table.Drive->SectorsPerTrack;
    std::uint32_t last = 0;
    if (table.ChsToLba(chs, last) != rc::Ok) return;
    entry.Last = std::min(last, entry.Last);
  }
  if (table.AddEntry(index, entry) != rc::Ok) return;
  allowance = {true, table.Entries[index].First};
  TFileSystem fileSystem = TFileSystem::UNKNOWN;
  for (const TFileSystem candidate : {TFileSystem::FAT16, TFileSystem::FAT32}) {
    bool possible = false;
    if (table.CanFormat(index, candidate, possible) != rc::Ok) return;
    if (possible) {
      fileSystem = candidate;
      break;
    }
  }
  std::uint8_t id = table.Entries[index].ID;
  if (fileSystem != TFileSystem::UNKNOWN && table.FormatType(index, fileSystem, id) != rc::Ok) return;
  table.Entries[index].ID = id;
  if (table.CheckWritable() != rc::Ok || table.ClearStart(index) != rc::Ok || table.WriteTable() != rc::Ok) return;
  if (fileSystem != TFileSystem::UNKNOWN) table.Format(index, fileSystem);
}

void CopyAsTheCommandLine(TTableHolder& holder, std::uint8_t source, std::uint8_t dest, TAllowance& allowance) {
  auto& table = static_cast<TPartitionTable&>(*holder);
  if (source == dest || !table.IsUsed(source) || !table.IsUsed(dest) || table.HoldsLogicalDrives(source) ||
      table.HoldsLogicalDrives(dest) || Sectors(table.Entries[source]) > kLargestCopy)
    return;
  allowance = {true, table.Entries[dest].First};
  std::uint32_t count = 0;
  if (table.CopyBegin(source, &holder, dest, nullptr, KeepCopying, count) != rc::Ok) return;
  if (table.CopyStep(count) != rc::Ok) {
    table.CopyEnd(source, &holder, dest);
    return;
  }
  if (table.CopyEnd(source, &holder, dest, true) == rc::Ok && table.Modified) table.WriteTable();
}

void OnLogicalDrive(const TDriveInfo& drive, const TPartitionTable& mbr, Job job, std::uint8_t which,
                    std::uint8_t fs, TAllowance& allowance) {
  for (std::uint8_t i = 0; i < 4; ++i) {
    if (!mbr.HoldsLogicalDrives(i)) continue;
    const TTableEntry& ext = mbr.Entries[i];
    std::uint8_t restart = 0;
    TResult err = rc::Ok;
    auto logical = TExtendedPartitionTable::Create(drive.Drive, ext.First, ext.Last, &restart, err);
    if (err != rc::Ok || logical->ReadResult != rc::Ok) return;
    const std::uint8_t index = which % kMaxTableEntries;
    if (!logical->IsUsed(index)) return;
    allowance = {true, logical->Entries[index].First, true, ext.First, ext.Last};
    if (job == Job::LogicalFormat) logical->Format(index, FileSystemOf(fs));
    else logical->ClearStart(index);
    return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dvfuzz::PrepareHarness("disk_jobs");
  g_disks = dvfuzz::InstallDisks(kDisks);
  for (auto& d : g_disks) d->OnWrite([](const dvfuzz::TSectorRange& r) { g_writes.push_back(r); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kJobBytes) return 0;
  dvfuzz::RestoreDriveTable();
  dvfuzz::ClearHarnessFolder();
  for (auto& d : g_disks) d->Clear();
  const std::size_t disk = data[0] % g_disks.size();
  dvfuzz::SparseStore& store = *g_disks[disk];
  const Job job = static_cast<Job>(data[1] % static_cast<int>(Job::Count));
  const std::uint8_t a = data[2], b = data[3], sizeMB = data[4];
  dvfuzz::ForEachRecord(data + 1 + kJobBytes, size - 1 - kJobBytes,
                        [&](std::uint32_t s, const std::uint8_t* bytes) { store.Place(s % store.Sectors(), bytes); });

  const dvref::DiskReading before = dvref::WalkDisk([&](std::uint64_t sector, dvref::TSector& bytes) {
    if (sector >= store.Sectors()) return false;
    bytes = store.SectorAt(sector);
    return true;
  });
  // The judge is the walk: the store lets every write through and records it.
  store.AllowWrites({{0, store.Sectors() - 1}});
  g_writes.clear();

  const TDriveInfo drive = DriveTable[disk];
  std::uint8_t restart = 0;
  TResult err = rc::Ok;
  TTableHolder holder(TPartitionTable::Create(tablekind::Mbr, drive.Drive, drive.SectorsPerTrack, drive.MaxSector,
                                              &restart, err));
  auto& table = static_cast<TPartitionTable&>(*holder);
  TAllowance allowance;
  if (err == rc::Ok && table.ReadResult == rc::Ok) {
    const std::uint8_t index = a % 4;
    switch (job) {
      case Job::Format:
        allowance = {true, table.Entries[index].First};
        if (table.IsUsed(index)) table.Format(index, FileSystemOf(b));
        break;
      case Job::Clear:
        allowance = {true, table.Entries[index].First};
        if (table.IsUsed(index)) table.ClearStart(index);
        break;
      case Job::Copy: CopyAsTheCommandLine(holder, index, b % 4, allowance); break;
      case Job::Add: AddAsTheCommandLine(table, sizeMB, allowance); break;
      case Job::LogicalFormat:
      case Job::LogicalClear: OnLogicalDrive(drive, table, job, a, b, allowance); break;
      case Job::Count: break;
    }
  }
  Judge(before, allowance, job);
  return 0;
}
