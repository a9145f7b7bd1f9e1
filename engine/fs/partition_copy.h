// Sector-for-sector copy of a partition onto another one, in blocks of 100 sectors with a progress
// callback; at the end a copied FAT boot record is adapted to its new disk and place.
//
// Order: InitFSCopy once, CopyFSBlock one or more times, DoneFSCopy once (also after a failed or
// cancelled step, and after a failed InitFSCopy).
//
// Whatever stops a copy (a cancel, an error, a signal, a killed process), the destination is never
// a half-written volume: the first step zeros the destination's head (the sectors that mark a
// volume, VolumeHeadSectors, at least the first block), the sectors after the source's head are
// copied first, then the head without its first block, and the first block, which holds the boot
// record, last. Until then the destination holds nothing a system takes for a volume. Write
// barriers (FlushDrive) keep that order on the disk across a power loss: after the clearing,
// after the body, after the head's rest, and inside the first block before its boot record.
// A FAT boot record is not written with its block: the copy's end builds the final record in
// memory (FinishFATCopy), writes what goes with it, then the record alone, last. Any other file
// system's first block is held back whole: the copy's end writes it (BeforeRecord first) without
// the sectors that carry a file system's signature, flushes, then those sectors, and flushes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/fs/fs_types.h"
#include "engine/tables/copy_progress.h"

inline constexpr std::uint32_t kCopyBlockSectors = 100;

struct TFSCopyData {
  TDriveInfo Source{};
  std::uint32_t SourceStart = 0;
  std::unique_ptr<TSectorBuffer> Buffer;  // the source's first sector as read at the begin
  TDriveInfo Dest{};
  TVolumeStart DestStart{0};  // I/O start and true first sector of the destination
  std::uint32_t Total = 0;
  std::uint32_t Done = 0;     // sectors of whole blocks written so far
  TFileSystem SourceFileSystem = TFileSystem::DESTROYED;
  void* UserData = nullptr;   // nullptr: no progress calls
  TCopyProgress Progress = nullptr;
  std::uint32_t HeadSectors = 0;  // copied last, whole blocks of 100, at most Total
  bool HeadCleared = false;       // the first step zeroed the destination's head
  bool HeadWritten = false;       // a write into the head was begun (it may have ended part-way)
  bool Stopped = false;           // a step ended early (an error or the callback's answer)
  bool RecordWritten = false;     // a FAT copy's final boot record is on the disk
  std::vector<std::uint8_t> HeldBlock;  // another file system's first block, written by the end
  // Run once before a copy's final boot record (for another file system: its held first block)
  // is written, when all else is on the disk; its code stops the copy's end (the destination's
  // table is written there when the copy writes it).
  std::function<TResult()> BeforeRecord;
};

// The read of the source's first sector decides the result; the context is filled either way.
TResult InitFSCopy(TFSCopyData& data, const TDriveInfo& source, std::uint32_t sourceStart, const TDriveInfo& dest,
                   TVolumeStart destStart, void* userData, TCopyProgress progress, std::uint32_t total);
// Copies the next Count sectors of the copy's order; 0, the first read or write error, or the
// callback's non-zero answer. Done counts the sectors copied, whichever they were.
TResult CopyFSBlock(TFSCopyData& data, std::uint32_t count);
// Adapts a copied FAT boot record once every sector is copied (unless FinishFATCopy wrote it), or
// writes another file system's held first block; after a stopped copy, or a failed write of its
// end, zeros the head again where it was written. Frees the buffers.
TResult DoneFSCopy(TFSCopyData& data);
// Every sector was copied and no step stopped.
bool IsWholeCopy(const TFSCopyData& data);
// The copied FAT boot record (as the copy keeps it) adapted in memory to the destination drive
// and place; 232 for a sector without a boot record.
TResult AdaptCopiedFATRecord(const TDriveInfo& dest, TVolumeStart destStart, TSectorBuffer& record);
// The end of a whole FAT copy with Record its final boot record: the label (when given) into the
// root directory and the record, FSInfo for a new size, the backup boot region, a flush, BeforeRecord,
// then the record alone and a flush.
TResult FinishFATCopy(TFSCopyData& data, TSectorBuffer& record, std::optional<std::string_view> label);
// Heads, sectors per track and bytes per sector of the destination drive, hidden sectors = its
// true first sector; a copied boot record with another disk's geometry is the normal case.
TResult FixCopiedFATBootSector(const TDriveInfo& dest, TVolumeStart destStart);
