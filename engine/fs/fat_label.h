// The volume label of a FAT volume: in the root directory and in the boot record's extended block.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/fs/fs_types.h"

// Label from the root directory, trailing blanks removed; empty without a label entry (or "NO NAME").
TResult GetFATVolumeLabel(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                          std::string& label);
// Writes the normalised label into the root directory and the boot record (written back from `sector`).
TResult SetFATVolumeLabel(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::string_view label);
// The same with the boot record left in memory: the root directory is written, the record in
// `sector` gets the label field; Changed is false when the label was already the volume's.
TResult PutFATVolumeLabel(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::string_view label,
                          bool& changed);

// The label of a volume being formatted, before its boot record reaches the disk: the label's
// entry goes into the (empty) root directory, its field into the record in `sector`, which the
// formatter writes last. Nothing for an empty label.
TResult LabelNewFATVolume(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, TFileSystem type,
                          std::string_view label);

// First 11 characters, a-z upper case, characters that a label may not hold replaced by "_".
std::string NormalizeFATLabel(std::string_view label);
std::uint16_t EncodeFATTime(int hour, int minute, int second);
std::uint16_t EncodeFATDate(int year, int month, int day);
