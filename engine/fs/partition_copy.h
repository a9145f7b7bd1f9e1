// Sector-for-sector copy of a partition onto another one, in blocks of 100 sectors with a progress
// callback; at the end a copied FAT boot record is adapted to its new disk and place.
//
// Order: InitFSCopy once, CopyFSBlock one or more times, DoneFSCopy once (also after a failed or
// cancelled step, and after a failed InitFSCopy).
#pragma once
#include <cstdint>
#include <memory>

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
};

// The read of the source's first sector decides the result; the context is filled either way.
TResult InitFSCopy(TFSCopyData& data, const TDriveInfo& source, std::uint32_t sourceStart, const TDriveInfo& dest,
                   TVolumeStart destStart, void* userData, TCopyProgress progress, std::uint32_t total);
// Copies the next Count sectors; 0, the first read or write error, or the callback's non-zero answer.
TResult CopyFSBlock(TFSCopyData& data, std::uint32_t count);
// Adapts a copied FAT boot record and frees the buffer.
TResult DoneFSCopy(TFSCopyData& data);
// Heads, sectors per track and bytes per sector of the destination drive, hidden sectors = its
// true first sector; a copied boot record with another disk's geometry is the normal case.
TResult FixCopiedFATBootSector(const TDriveInfo& dest, TVolumeStart destStart);
