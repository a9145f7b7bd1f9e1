// Free and last used clusters, the size limits of an existing FAT volume, and its resize.
#pragma once
#include <cstdint>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/fs/fat_volume.h"
#include "engine/fs/fs_types.h"

// First free cluster at or after From, else the first one from cluster 2 on; 233 when none.
TResult FindFreeCluster(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& geometry,
                        std::uint32_t from, std::uint32_t& cluster);
// Highest used cluster, at least the type's floor (so that N = Last + 1 keeps the type).
TResult FindLastUsedCluster(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& geometry,
                            std::uint32_t& last);
// Free entries among clusters 2 to N + 1 and the first of them (0 when none).
TResult CountFreeClusters(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& geometry,
                          std::uint32_t& freeCount, std::uint32_t& firstFree);

TResult GetFATMaxSize(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                      std::uint32_t& maxSize, TFileSystem type);
TResult GetFATMinSize(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                      std::uint32_t& minSize, TFileSystem type);
// The sizes to offer for a resize: the limits above, narrowed to the sizes ResizeFAT accepts and
// widened to the present size; Min = Max = the present size when no other size would do.
TResult GetFATSizeLimits(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                         std::uint32_t& minSize, std::uint32_t& maxSize, TFileSystem type);
// The total-sector fields of the record in `sector` for NewSize, with the checks of ResizeFAT;
// nothing is written.
TResult FitFATRecordSize(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::uint32_t newSize);
// The FSInfo fields for the cluster range the record in `sector` names; Has is false for a volume
// without an FSInfo record (and for FAT12 and FAT16).
TResult FSInfoTailOfRecord(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector, bool& has,
                           TFSInfoTail& tail);
// Changes the total-sector fields; the FAT, the clusters and their contents stay where they are.
TResult ResizeFAT(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::uint32_t newSize);
