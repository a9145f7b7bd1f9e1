/*
 * Reads, sets and removes the volume label, which a FAT volume holds twice: as an entry of the
 * root directory and as a field of the boot record. Reading, placing and deleting are visitors
 * handed to WalkRootDirectory, which finds the root from the boot record in `sector`, hides the
 * difference between a fixed root and a FAT32 cluster chain, and writes changed pieces back. The
 * root entry decides what the present label is. Changes reach the root directory first; the boot
 * record is altered in memory and written afterwards, by SetFATVolumeLabel or by the caller.
 */
#include "engine/fs/fat_label.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "engine/fs/fat_layout.h"
#include "engine/fs/fat_volume.h"

namespace {

constexpr std::size_t kEntrySize = 32;
constexpr std::uint64_t kMaxDirectoryEntries = 65536;
constexpr std::size_t kLabelLength = 11;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kDeletedEscape = 0x05;  // a name that really starts with E5h
constexpr std::uint8_t kLabelAttribute = 0x28;
constexpr char kNoName[] = "NO NAME    ";

bool IsEndMark(const std::uint8_t* e) { return e[0] == 0; }
bool IsDeleted(const std::uint8_t* e) { return e[0] == kDeleted; }
// The archive bit is ignored, so 08h and 28h both count as a label. Long-name entries carry 0Fh,
// which still differs from 08h after the mask.
bool IsLabelEntry(const std::uint8_t* e) { return (e[11] & ~0x20) == 0x08; }

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Fills up to the fixed field width without a terminator: "DATA" becomes "DATA" and seven blanks.
std::string PaddedLabel(const std::string& label) {
  std::string padded = label.substr(0, kLabelLength);
  padded.resize(kLabelLength, ' ');
  return padded;
}

std::string LabelOfEntry(const std::uint8_t* e) {
  std::string name(reinterpret_cast<const char*>(e), kLabelLength);
  // Undoes the escape that FillLabelEntry applies, so that a label starting with E5h compares
  // equal to the one that was asked for.
  if (static_cast<std::uint8_t>(name[0]) == kDeletedEscape) name[0] = static_cast<char>(kDeleted);
  name = TrimRight(name);
  return name == TrimRight(kNoName) ? std::string() : name;
}

void FillLabelEntry(std::uint8_t* e, const std::string& label) {
  const std::string name = PaddedLabel(label);
  std::memcpy(e, name.data(), kLabelLength);
  if (e[0] == kDeleted) e[0] = kDeletedEscape;
  e[11] = kLabelAttribute;
  std::memset(e + 12, 0, 10);
  const std::time_t now = std::time(nullptr);
  const std::tm* t = std::localtime(&now);
  // Without a local time the entry is still written, with zero for both time and date.
  const std::uint16_t time = t ? EncodeFATTime(t->tm_hour, t->tm_min, t->tm_sec) : 0;
  const std::uint16_t date = t ? EncodeFATDate(t->tm_year + 1900, t->tm_mon + 1, t->tm_mday) : 0;
  std::memcpy(e + 22, &time, 2);
  std::memcpy(e + 24, &date, 2);
  // Covers the start cluster and the file size, which are zero because a label owns no data.
  std::memset(e + 26, 0, 6);
}

// Visits the root directory piece by piece (the fixed root at once, a FAT32 root cluster by
// cluster). The visitor returns true to stop and sets `modified` for a piece to be written back.
using TDirVisitor = std::function<bool(std::uint8_t* piece, std::size_t entries, bool& modified)>;

TResult WalkRootDirectory(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                          const TDirVisitor& visit) {
  TBPB bpb;
  TResult code = ReadBPB(drive, sector, bpb);
  if (code != rc::Ok) return code;
  // A root entry count of zero is what marks FAT32 here, since its root lives in clusters. The
  // type string only has to tell FAT12 from FAT16, and anything that is not FAT12 is taken as
  // FAT16.
  const TFileSystem type = bpb.RootEntries == 0                     ? TFileSystem::FAT32
                           : GetFATType(sector) == TFileSystem::FAT12 ? TFileSystem::FAT12
                                                                      : TFileSystem::FAT16;
  TFATGeometry g;
  code = GetFATGeometry(drive, start, sector, type, g);
  if (code != rc::Ok) return code;
  bool modified = false;
  if (type != TFileSystem::FAT32) {
    std::vector<std::uint8_t> root(std::size_t{g.RootSectors} * g.BytesPerSector);
    const std::uint64_t first = start.Start + g.RootDirSector();
    code = ReadSectors(drive, first, g.RootSectors, root.data());
    if (code != rc::Ok) return code;
    // The visitor's wish to stop does not matter here, because the fixed root is a single piece.
    visit(root.data(), root.size() / kEntrySize, modified);
    return modified ? WriteSectors(drive, first, g.RootSectors, root.data()) : rc::Ok;
  }
  // No directory holds more than 65,536 entries: a chain that goes on beyond that is a loop or a
  // bad link, and ends with 201 long before a walk over the whole volume would.
  const std::uint64_t maxSteps = std::min<std::uint64_t>(
      g.HighestCluster(), (kMaxDirectoryEntries * kEntrySize + g.ClusterBytes() - 1) / g.ClusterBytes());
  // The limit is rounded up to whole clusters: with 4096-byte clusters, 65,536 entries of 32 bytes
  // make 512 steps.
  std::vector<std::uint8_t> cluster(g.ClusterBytes());
  std::uint32_t current = g.RootCluster;
  for (std::uint64_t steps = 0; steps < maxSteps; ++steps) {
    // Tested before each read, so a root cluster or link that is free, bad or out of range ends
    // the walk instead of addressing sectors outside the data area.
    if (!g.IsValidCluster(current)) return rc::InvalidParameter;
    code = ReadCluster(drive, start, g, current, g.ClusterBytes(), cluster.data());
    if (code != rc::Ok) return code;
    // Reset for each cluster; otherwise one change would cause every later cluster to be written
    // back too.
    modified = false;
    const bool stop = visit(cluster.data(), cluster.size() / kEntrySize, modified);
    if (modified) code = WriteCluster(drive, start, g, current, g.ClusterBytes(), cluster.data());
    if (code != rc::Ok || stop) return code;
    std::uint32_t next = 0;
    code = ReadFATEntry(drive, start, g, current, next);
    if (code != rc::Ok) return code;
    // Values from 0FFFFFF8h up end a FAT32 chain. Any other value goes round the loop and must
    // pass the cluster check.
    if (next >= 0x0FFFFFF8) return rc::Ok;
    current = next;
  }
  return rc::InvalidParameter;
}

// Puts the label into the existing label entry, else into the first deleted entry or the end mark.
TResult PlaceLabel(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                   const std::string& label) {
  // Two walks are needed: a deleted entry may come before the present label, and filling it at
  // once would leave two labels in the root.
  bool reused = false;
  TResult code = WalkRootDirectory(drive, start, sector, [&](std::uint8_t* piece, std::size_t n, bool& modified) {
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t* e = piece + i * kEntrySize;
      if (IsEndMark(e)) return true;
      if (!IsDeleted(e) && IsLabelEntry(e)) {
        FillLabelEntry(e, label);
        reused = modified = true;
        return true;
      }
    }
    return false;
  });
  if (code != rc::Ok || reused) return code;
  bool endMarkDue = false;
  return WalkRootDirectory(drive, start, sector, [&](std::uint8_t* piece, std::size_t n, bool& modified) {
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t* e = piece + i * kEntrySize;
      // The label has just replaced the end mark, so the next entry must become the new one, or
      // stale bytes behind it would be read as files. The flag lives outside the visitor because
      // on FAT32 that next entry may be the first of the following cluster. In an empty root,
      // entry 0 gets the label and entry 1 the mark.
      if (endMarkDue) {
        e[0] = 0;
        modified = true;
        return true;
      }
      if (IsEndMark(e) || IsDeleted(e)) {
        endMarkDue = IsEndMark(e);
        FillLabelEntry(e, label);
        modified = true;
        if (!endMarkDue) return true;
      }
    }
    return false;
  });
}

// Goes on after a hit, through later clusters as well, so that no second label entry comes to
// light once the first is gone.
TResult DeleteLabelEntries(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector) {
  return WalkRootDirectory(drive, start, sector, [](std::uint8_t* piece, std::size_t n, bool& modified) {
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t* e = piece + i * kEntrySize;
      if (IsEndMark(e)) return true;
      if (!IsDeleted(e) && IsLabelEntry(e)) {
        e[0] = kDeleted;
        modified = true;
      }
    }
    return false;
  });
}

bool IsForbiddenLabelChar(std::uint8_t c) {
  if (c < 0x20) return true;
  switch (c) {
    case 0x22: case 0x26: case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2E: case 0x2F:
    case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x3E: case 0x3F:
    case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x7C:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Bytes from 80h up pass unchanged, as no code page is applied. Example: "my.disk" becomes
// "MY_DISK". Trailing blanks stay; callers that compare labels trim them.
std::string NormalizeFATLabel(std::string_view label) {
  std::string result(label.substr(0, kLabelLength));
  for (char& ch : result) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 'a' + 'A');
    else if (IsForbiddenLabelChar(c)) ch = '_';
  }
  return result;
}

// Packs the hour from bit 11, the minute from bit 5 and half the seconds below, so odd seconds are
// lost. 13:45:30 gives 26624 + 1440 + 15 = 28079 (6DAFh).
std::uint16_t EncodeFATTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>(hour * 2048 + minute * 32 + second / 2);
}

// Packs years since 1980 from bit 9, the month (1 to 12) from bit 5 and the day below. 15 March
// 2024 gives 22528 + 96 + 15 = 22639 (586Fh). Seven bits for the year reach as far as 2107.
std::uint16_t EncodeFATDate(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
}

TResult GetFATVolumeLabel(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                          std::string& label) {
  label.clear();
  return WalkRootDirectory(drive, start, sector, [&](std::uint8_t* piece, std::size_t n, bool&) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* e = piece + i * kEntrySize;
      if (IsEndMark(e)) return true;
      if (!IsDeleted(e) && IsLabelEntry(e)) {
        label = LabelOfEntry(e);
        return true;
      }
    }
    return false;
  });
}

TResult PutFATVolumeLabel(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::string_view label,
                          bool& changed) {
  changed = false;
  const std::string wanted = TrimRight(NormalizeFATLabel(label));
  // Both checks come before the first directory access, because the geometry in the record decides
  // which sectors are written.
  TResult code = CheckFATLayoutOfType(sector, GetFATType(sector));
  if (code == rc::Ok) code = CheckVolumeInsidePartition(drive, start, sector);
  if (code != rc::Ok) return code;
  std::string present;
  code = GetFATVolumeLabel(drive, start, sector, present);
  if (code != rc::Ok || present == wanted) return code;
  // An empty wish, which includes a label of blanks only, removes the label.
  code = wanted.empty() ? DeleteLabelEntries(drive, start, sector) : PlaceLabel(drive, start, sector, wanted);
  const TFileSystem type = GetFATType(sector);
  TExtBPB ext;
  if (code == rc::Ok) code = ReadExtBPB(drive, sector, type, ext);
  if (code != rc::Ok) return code;
  const std::string field = wanted.empty() ? std::string(kNoName) : PaddedLabel(wanted);
  std::memcpy(ext.Label, field.data(), kLabelLength);
  PutExtBPB(sector, type, ext);
  changed = true;
  return rc::Ok;
}

TResult SetFATVolumeLabel(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::string_view label) {
  bool changed = false;
  TResult code = PutFATVolumeLabel(drive, start, sector, label, changed);
  if (code != rc::Ok || !changed) return code;
  TExtBPB ext;
  code = ReadExtBPB(drive, sector, GetFATType(sector), ext);
  // WriteExtBPB takes the block as a structure, so it is read back out of the buffer that
  // PutFATVolumeLabel has just updated.
  return code == rc::Ok ? WriteExtBPB(drive, start, sector, ext) : code;
}

// Needs a complete boot record in `sector` and cleared FATs and root on the disk, since PlaceLabel
// walks the root through them. On FAT32 the root cluster must already have its end-of-chain entry.
TResult LabelNewFATVolume(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, TFileSystem type,
                          std::string_view label) {
  const std::string wanted = TrimRight(NormalizeFATLabel(label));
  if (wanted.empty()) return rc::Ok;
  TExtBPB ext;
  // Read before PlaceLabel, so that a block that cannot be read stops the call while the root is
  // still untouched.
  TResult code = ReadExtBPB(drive, sector, type, ext);
  if (code == rc::Ok) code = PlaceLabel(drive, start, sector, wanted);
  if (code != rc::Ok) return code;
  std::memcpy(ext.Label, PaddedLabel(wanted).data(), kLabelLength);
  PutExtBPB(sector, type, ext);
  return rc::Ok;
}
