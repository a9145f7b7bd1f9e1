/*
 * Builds ZIP archives in memory from entry descriptions and moves them to and from disk.
 * BuildZip() appends local headers with their data, noting where each one starts, and then writes
 * the central directory from those offsets. Fields are taken from the caller as they stand and are
 * not checked against the data, which lets a test produce inconsistent archives. WriteVolumes()
 * cuts the finished bytes into numbered files.
 */
#include "support/zip_builder.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace dvtest {
namespace {

// Writes the low byte first, as ZIP fields require; bits above 16 are dropped.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so the signature 0x04034B50 comes out as the bytes 50 4B 03 04, "PK" followed by
// 3 and 4.
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The usual CRC-32 worked bit by bit, with the register inverted at the start and at the end.
// Empty data gives 0.
std::uint32_t ZipCrc(const Bytes& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

ZipEntryLayout StoredEntry(const std::string& name, const std::string& text) {
  ZipEntryLayout e;
  e.Name = name;
  e.Data = ToBytes(text);
  e.Crc = ZipCrc(e.Data);
  return e;
}

Bytes BuildZip(const std::vector<ZipEntryLayout>& entries, bool spanningMarker) {
  Bytes out;
  // The marker comes before the first offset is taken, so the first local header is then recorded
  // at 4 instead of 0.
  if (spanningMarker) Put32(out, 0x08074B50);
  std::vector<std::uint32_t> offsets;
  for (const auto& e : entries) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, e.Flags);
    Put16(out, e.Method);
    Put16(out, e.Time);
    Put16(out, e.Date);
    // Only the local header loses the CRC; the central record below still carries it.
    Put32(out, e.LocalCrcZero ? 0 : e.Crc);
    Put32(out, static_cast<std::uint32_t>(e.Data.size()));
    Put32(out, static_cast<std::uint32_t>(e.Data.size()));
    Put16(out, static_cast<std::uint32_t>(e.Name.size()));
    Put16(out, static_cast<std::uint32_t>(e.Extra.size()));
    out.insert(out.end(), e.Name.begin(), e.Name.end());
    out.insert(out.end(), e.Extra.begin(), e.Extra.end());
    out.insert(out.end(), e.Data.begin(), e.Data.end());
    out.insert(out.end(), e.Descriptor.begin(), e.Descriptor.end());
  }
  const std::uint32_t centralStart = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    Put32(out, 0x02014B50);
    Put16(out, 20);
    Put16(out, 20);
    Put16(out, e.Flags);
    Put16(out, e.Method);
    Put16(out, e.Time);
    Put16(out, e.Date);
    Put32(out, e.Crc);
    Put32(out, static_cast<std::uint32_t>(e.Data.size()));
    Put32(out, static_cast<std::uint32_t>(e.Data.size()));
    Put16(out, static_cast<std::uint32_t>(e.Name.size()));
    // Extra goes into the local header alone, so its length is 0 in the central record.
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, e.ExternalAttributes);
    Put32(out, offsets[i]);
    out.insert(out.end(), e.Name.begin(), e.Name.end());
  }
  const std::uint32_t centralSize = static_cast<std::uint32_t>(out.size()) - centralStart;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put32(out, centralSize);
  Put32(out, centralStart);
  Put16(out, 0);
  return out;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty result, not an error.
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The cuts must ascend and not pass the end of bytes. The last volume takes the rest, so n cuts
// give n + 1 files and no cuts put everything into first.
void WriteVolumes(const std::filesystem::path& first, const Bytes& bytes, const std::vector<std::size_t>& cuts) {
  std::size_t from = 0;
  for (std::size_t v = 0; v <= cuts.size(); ++v) {
    const std::size_t to = v < cuts.size() ? cuts[v] : bytes.size();
    std::filesystem::path name = first;
    if (v > 0) {
      char number[8];
      // The second piece has v = 1 and gets ".002", which replaces the extension: a.zip is
      // followed by a.002.
      std::snprintf(number, sizeof number, ".%03zu", v + 1);
      name.replace_extension(number);
    }
    WriteFile(name, Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)));
    from = to;
  }
}

}  // namespace dvtest
