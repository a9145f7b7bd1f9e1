// Test fixture: ZIP archives written byte by byte, so headers, flags and sizes can be anything.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dvtest {

using Bytes = std::vector<std::uint8_t>;

struct ZipEntryLayout {
  std::string Name;
  Bytes Data;                    // as stored in the archive (already imploded for method 10)
  std::uint32_t Crc = 0;         // of the uncompressed contents
  std::uint16_t Method = 0;
  std::uint16_t Flags = 0;
  std::uint16_t Time = 0x7A6F;   // 15:19:30
  std::uint16_t Date = 0x2E51;   // 17.02.2003
  std::uint32_t ExternalAttributes = 0x20;
  Bytes Extra;
  Bytes Descriptor;              // written after the data as it stands (with or without signature)
  bool LocalCrcZero = false;     // streamed entries keep the CRC in the descriptor only
};

// A stored entry of `text` with its CRC.
ZipEntryLayout StoredEntry(const std::string& name, const std::string& text);
std::uint32_t ZipCrc(const Bytes& data);
Bytes ToBytes(const std::string& text);

// Local headers with data, then the central directory and its end record.
Bytes BuildZip(const std::vector<ZipEntryLayout>& entries, bool spanningMarker = false);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

// Writes `bytes` as volume files: `first` holds bytes [0, cuts[0]), name.002 the next piece, ...
void WriteVolumes(const std::filesystem::path& first, const Bytes& bytes, const std::vector<std::size_t>& cuts);

}  // namespace dvtest
