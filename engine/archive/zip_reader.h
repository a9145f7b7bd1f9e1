// Extracts one named entry of a ZIP archive (stored or DCL-imploded), which may be split over
// numbered volume files, with its CRC checked and its time and attributes restored.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/common/result_codes.h"

// Asked when a volume file the reader needs does not exist. It may change the file name (say after
// asking for the next disk); 0 goes on with that name, any other code gives up with that code.
using TNextVolumeProc = std::function<TResult(std::uint16_t volume, std::string& fileName, std::uint8_t maxLength)>;

inline constexpr std::size_t kZipLocalHeaderSize = 30;

struct TZipArchive {
  std::FILE* File = nullptr;        // the open volume, read-only
  std::string FileName;             // the archive (volume 0)
  std::uint16_t Volume = 0;         // the open volume's number
  std::string EntryName;            // the wanted entry
  std::array<std::uint8_t, kZipLocalHeaderSize> Header{};  // the current local header
  TNextVolumeProc NextVolume;
  // Where the open volume's file lies and how long it is, for walks across volume ends.
  std::string VolumeName;
  std::int64_t VolumeLength = 0;
};

// The name of volume k: base (the name without its last extension) + ext for k = 0, else
// base + "." + (k + 1) in three digits; a name without "." stays unchanged.
std::string VolumeFileName(const std::string& fileName, std::uint16_t k, const std::string& ext);

bool IsZipFile(const std::string& fileName);
TResult OpenZipEntry(TZipArchive& zip, const std::string& archive, const std::string& entry,
                     const TNextVolumeProc& nextVolume);
TResult ExtractEntry(TZipArchive& zip, const std::string& output);
TResult CloseZipArchive(TZipArchive& zip);
// Open, extract, close; the first failure of the first two, else the close's code.
TResult ExtractZipFile(const std::string& archive, const std::string& entry, const std::string& output,
                       const TNextVolumeProc& nextVolume);
