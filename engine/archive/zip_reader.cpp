#include "engine/archive/zip_reader.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/archive/dcl_explode.h"
#include "engine/common/messages.h"
#include "engine/common/text_convert.h"
#include "platform/floppy_files.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kSpanningMarker = 0x08074B50;  // also the data descriptor's signature
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kMaxNameLength = 255;
constexpr std::size_t kReadBufferSize = 30720;
constexpr std::size_t kCopyBufferSize = 4096;
constexpr std::uint16_t kFlagSkip12 = 4;       // the old reader's descriptor test
constexpr std::uint16_t kFlagDescriptor = 8;   // the published one
constexpr TResult kFileNotOpen = 103;          // closing a file that was never opened

std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Long(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

TResult OpenErrorCode(int err) {
  switch (err) {
    case ENOENT: return rc::FileNotOpened;
    case ENOTDIR: return rc::FolderNotOpened;
    case EACCES:
    case EPERM:
    case EROFS: return rc::AccessDenied;
    default: return rc::GeneralFailure;
  }
}

void ShowZipError(int number) { ShowMessageBox("Error# " + std::to_string(number), mbkind::Plain, mbbtn::OK); }

std::int64_t FileLength(std::FILE* f) {
  const long here = std::ftell(f);
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return end;
}

// Makes volume k the open one (positioned at its start).
TResult OpenVolume(TZipArchive& zip, std::uint16_t k) {
  std::string name;
  bool unnamed = false;
  if (k == 0) {
    name = zip.FileName;
  } else {
    const std::string& current = zip.VolumeName.empty() ? zip.FileName : zip.VolumeName;
    name = VolumeFileName(current, k, "");
    // A name without an extension names no further volume: taken as it stands it would be read
    // again and again as its own next volume.
    unnamed = name == current;
  }
  std::error_code ec;
  if (unnamed || !fs::exists(name, ec)) {
    if (!zip.NextVolume) return rc::ReadError;
    const std::string offered = name;
    TResult answer = zip.NextVolume(k, name, static_cast<std::uint8_t>(kMaxNameLength));
    if (answer != rc::Ok) return answer;
    if (unnamed && name == offered) return rc::FileNotOpened;
  }
  errno = 0;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return OpenErrorCode(errno);
  const std::int64_t length = FileLength(f);
  if (length <= 0) {
    std::fclose(f);
    return rc::ReadError;  // an empty volume
  }
  if (zip.File) std::fclose(zip.File);
  zip.File = f;
  zip.Volume = k;
  zip.VolumeName = name;
  zip.VolumeLength = length;
  return rc::Ok;
}

// The volume after the open one; the 16-bit count has no volume after 65,535.
TResult OpenNextVolume(TZipArchive& zip) {
  if (zip.Volume == 0xFFFF) return rc::ReadError;
  return OpenVolume(zip, static_cast<std::uint16_t>(zip.Volume + 1));
}

struct TPosition {
  std::uint16_t Volume = 0;
  std::int64_t Offset = 0;
};

TPosition Tell(const TZipArchive& zip) { return {zip.Volume, zip.File ? std::ftell(zip.File) : 0}; }

// Seeks to (volume, offset); an offset past a volume's end goes on in the following volumes, a
// negative one in the earlier ones.
TResult Seek(TZipArchive& zip, TPosition pos) {
  if (pos.Volume != zip.Volume || !zip.File) {
    if (TResult r = OpenVolume(zip, pos.Volume)) return r;
  }
  while (pos.Offset < 0) {
    if (zip.Volume == 0) return rc::InvalidParameter;
    if (TResult r = OpenVolume(zip, static_cast<std::uint16_t>(zip.Volume - 1))) return r;
    pos.Offset += zip.VolumeLength;
  }
  while (pos.Offset > zip.VolumeLength) {
    pos.Offset -= zip.VolumeLength;
    if (TResult r = OpenNextVolume(zip)) return r;
  }
  return std::fseek(zip.File, static_cast<long>(pos.Offset), SEEK_SET) == 0 ? rc::Ok : rc::ReadError;
}

TResult Skip(TZipArchive& zip, std::int64_t count) {
  TPosition pos = Tell(zip);
  pos.Offset += count;
  return Seek(zip, pos);
}

// Reads exactly `count` bytes, going on in the next volume where one ends.
TResult ReadBytes(TZipArchive& zip, std::uint8_t* buffer, std::size_t count) {
  while (count > 0) {
    if (!zip.File) return rc::ReadError;
    const std::size_t got = std::fread(buffer, 1, count, zip.File);
    buffer += got;
    count -= got;
    if (count == 0) break;
    if (std::ferror(zip.File)) return rc::ReadError;
    if (TResult r = OpenNextVolume(zip)) return r;
  }
  return rc::Ok;
}

// Reads up to `count` bytes, but never across a volume end: the decoder's read function.
TResult ReadSome(TZipArchive& zip, std::uint8_t* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (count == 0) return rc::Ok;
  if (!zip.File) return rc::ReadError;
  if (std::ftell(zip.File) >= zip.VolumeLength) {
    if (TResult r = OpenNextVolume(zip)) return r;
  }
  got = std::fread(buffer, 1, count, zip.File);
  if (got == 0) return rc::ReadError;
  return rc::Ok;
}

TResult PeekSignature(TZipArchive& zip, std::uint32_t& signature) {
  const TPosition here = Tell(zip);
  std::uint8_t b[4];
  TResult r = ReadBytes(zip, b, 4);
  if (TResult back = Seek(zip, here); r == rc::Ok) r = back;
  signature = r == rc::Ok ? Long(b) : 0;
  return r;
}

struct TLocalEntry {
  std::uint16_t Flags = 0;
  std::uint32_t CompressedSize = 0;
  std::string Name;
};

// Reads a local header with its name and extra field; the header stays in zip.Header.
TResult ReadLocalHeader(TZipArchive& zip, TLocalEntry& entry) {
  if (TResult r = ReadBytes(zip, zip.Header.data(), zip.Header.size())) return r;
  if (Long(zip.Header.data()) != kLocalSignature) return rc::InvalidFileData;
  const std::size_t nameLength = Word(&zip.Header[26]);
  const std::size_t extraLength = Word(&zip.Header[28]);
  if (nameLength > kMaxNameLength || extraLength > kMaxNameLength) return rc::InvalidParameter;
  entry.Flags = Word(&zip.Header[6]);
  entry.CompressedSize = Long(&zip.Header[18]);
  entry.Name.assign(nameLength, '\0');
  if (TResult r = ReadBytes(zip, reinterpret_cast<std::uint8_t*>(entry.Name.data()), nameLength)) return r;
  if (extraLength > 0) return Skip(zip, static_cast<std::int64_t>(extraLength));
  return rc::Ok;
}

// After an entry's data: skips its data descriptor. A published descriptor (flag 8) is 16 bytes
// with its signature, else 12; its CRC goes to `crc`. The old flag 4 skips 12 bytes only when no
// header follows at once (Info-ZIP sets that bit as a compression level, also on stored entries).
TResult SkipDescriptor(TZipArchive& zip, std::uint16_t flags, std::uint32_t* crc) {
  if (flags & kFlagDescriptor) {
    std::uint32_t signature = 0;
    if (TResult r = PeekSignature(zip, signature)) return r;
    if (signature == kSpanningMarker) {
      if (TResult r = Skip(zip, 4)) return r;
    }
    std::uint8_t d[12];
    if (TResult r = ReadBytes(zip, d, sizeof d)) return r;
    if (crc) *crc = Long(d);
    return rc::Ok;
  }
  if (flags & kFlagSkip12) {
    std::uint32_t signature = 0;
    if (PeekSignature(zip, signature) == rc::Ok &&
        (signature == kLocalSignature || signature == kCentralSignature))
      return rc::Ok;
    return Skip(zip, 12);
  }
  return rc::Ok;
}

// Goes over an entry's data and descriptor.
TResult SkipEntryData(TZipArchive& zip, const TLocalEntry& entry, int dataError, int descriptorError) {
  if (TResult r = Skip(zip, entry.CompressedSize)) {
    if (dataError) ShowZipError(dataError);
    return r;
  }
  if (TResult r = SkipDescriptor(zip, entry.Flags, nullptr)) {
    if (descriptorError) ShowZipError(descriptorError);
    return r;
  }
  return rc::Ok;
}

// The entry's CRC: from the local header, or from the descriptor behind the data.
TResult EntryCrc(TZipArchive& zip, const TLocalEntry& entry, std::uint32_t& crc) {
  crc = Long(&zip.Header[14]);
  if (!(entry.Flags & kFlagDescriptor)) return rc::Ok;
  const TPosition data = Tell(zip);
  TResult r = Skip(zip, entry.CompressedSize);
  if (r == rc::Ok) r = SkipDescriptor(zip, entry.Flags, &crc);
  if (TResult back = Seek(zip, data); r == rc::Ok) r = back;
  return r;
}

// The output file of an extraction: the data, its CRC, and the decoder's view of the input.
struct TExtraction {
  TZipArchive& Zip;
  std::FILE* Out = nullptr;
  std::uint32_t Remaining = 0;  // compressed bytes not read yet
  std::uint32_t Crc = 0xFFFFFFFFu;
  std::vector<std::uint8_t> Buffer = std::vector<std::uint8_t>(kReadBufferSize);

  TResult Read(std::uint8_t* buffer, std::size_t max, std::size_t& got) {
    got = 0;
    const std::size_t want = max < Remaining ? max : Remaining;
    if (want == 0) return rc::Ok;
    if (TResult r = ReadSome(Zip, buffer, want, got)) return r;
    Remaining -= static_cast<std::uint32_t>(got);
    return rc::Ok;
  }

  TResult Write(const std::uint8_t* data, std::size_t count) {
    if (count > 0 && std::fwrite(data, 1, count, Out) != count) return rc::WriteError;
    Crc = Crc32(data, count, Crc);
    return rc::Ok;
  }

  TResult Copy() {
    for (;;) {
      std::size_t got = 0, total = 0;
      // Fill the copy buffer whole unless the entry ends first.
      while (total < kCopyBufferSize) {
        if (TResult r = Read(Buffer.data() + total, kCopyBufferSize - total, got)) return r;
        if (got == 0) break;
        total += got;
      }
      if (TResult r = Write(Buffer.data(), total)) return r;
      if (total < kCopyBufferSize) return rc::Ok;
    }
  }
};

// Local time from DOS fields; false when a field is out of range (the file keeps its own time).
bool DosTime(std::uint16_t time, std::uint16_t date, fs::file_time_type& result) {
  std::tm tm{};
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = 2 * (time & 0x1F);
  tm.tm_year = (date >> 9) + 1980 - 1900;
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59 || tm.tm_mon < 0 || tm.tm_mon > 11 ||
      tm.tm_mday < 1 || tm.tm_mday > kDays[tm.tm_mon])
    return false;
  const int year = tm.tm_year + 1900;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (tm.tm_mon == 1 && tm.tm_mday == 29 && !leap) return false;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  result = std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(t));
  return true;
}

// Of the DOS attributes only read-only has a counterpart on a Linux file.
void ApplyAttributes(const std::string& output, std::uint32_t attributes) {
  constexpr std::uint32_t kReadOnly = 0x01;
  if (!(attributes & kReadOnly)) return;
  std::error_code ec;
  fs::permissions(output, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, ec);
}

TResult Decompress(TZipArchive& zip, std::FILE* out, std::uint32_t expectedCrc) {
  TExtraction x{zip, out};
  x.Remaining = Long(&zip.Header[18]);
  TResult r;
  switch (zip.Header[8]) {
    case 0:
      r = x.Copy();
      break;
    case 10: {
      r = Explode([&x](std::uint8_t* b, std::size_t max, std::size_t& got) { return x.Read(b, max, got); },
                  [&x](const std::uint8_t* d, std::size_t n) { return x.Write(d, n); });
      // The decoder reports its own failures as 216; the read and write codes come back as they are.
      break;
    }
    default:
      return rc::GeneralFailure;
  }
  if (r != rc::Ok) return r;
  // Bytes the decoder left unread still belong to this entry.
  if (x.Remaining > 0) {
    if (TResult s = Skip(zip, x.Remaining)) return s;
  }
  if (~x.Crc != expectedCrc) return rc::DataError;
  return rc::Ok;
}

// Walks over the remaining local entries, then finds the entry's central header and returns its
// external attributes.
TResult FindCentralAttributes(TZipArchive& zip, const std::string& wanted, std::uint32_t& attributes) {
  for (;;) {
    std::uint32_t signature = 0;
    if (TResult r = PeekSignature(zip, signature)) return r;
    if (signature != kLocalSignature) break;
    TLocalEntry entry;
    if (TResult r = ReadLocalHeader(zip, entry)) return r;
    if ((entry.Flags & kFlagDescriptor) && entry.CompressedSize == 0) return rc::InvalidFileData;
    if (TResult r = SkipEntryData(zip, entry, 0, 0)) return r;
  }
  for (;;) {
    std::uint8_t h[kCentralHeaderSize];
    if (TResult r = ReadBytes(zip, h, sizeof h)) return r;
    if (Long(h) != kCentralSignature) return rc::InvalidFileData;
    const std::size_t nameLength = Word(&h[28]), extraLength = Word(&h[30]), commentLength = Word(&h[32]);
    if (nameLength > kMaxNameLength || extraLength > kMaxNameLength || commentLength > kMaxNameLength)
      return rc::InvalidParameter;
    std::string name(nameLength, '\0');
    if (TResult r = ReadBytes(zip, reinterpret_cast<std::uint8_t*>(name.data()), nameLength)) return r;
    if (UpperAscii(name) == wanted) {
      attributes = Long(&h[38]);
      return rc::Ok;
    }
    if (TResult r = Skip(zip, static_cast<std::int64_t>(extraLength + commentLength))) return r;
  }
}

}  // namespace

std::string VolumeFileName(const std::string& fileName, std::uint16_t k, const std::string& ext) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName;
  const std::string base = fileName.substr(0, dot);
  if (k == 0) return base + ext;
  std::string number = std::to_string(k + 1);
  while (number.size() < 3) number.insert(number.begin(), '0');
  return base + "." + number;
}

bool IsZipFile(const std::string& fileName) {
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec)) return false;
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) return false;
  std::uint8_t b[4];
  const bool ok = std::fread(b, 1, 4, f) == 4 && (Long(b) == kLocalSignature || Long(b) == kSpanningMarker);
  std::fclose(f);
  return ok;
}

TResult OpenZipEntry(TZipArchive& zip, const std::string& archive, const std::string& entry,
                     const TNextVolumeProc& nextVolume) {
  zip.FileName = archive;
  zip.VolumeName.clear();
  zip.EntryName = entry;
  zip.NextVolume = nextVolume;
  if (!IsZipFile(archive)) return rc::InvalidFileData;
  if (TResult r = OpenVolume(zip, 0)) {
    ShowZipError(1);
    return r;
  }
  std::uint8_t marker[4];
  if (std::fread(marker, 1, 4, zip.File) != 4 || Long(marker) != kSpanningMarker) {
    if (std::ferror(zip.File)) {
      ShowZipError(2);
      return rc::ReadError;
    }
    std::fseek(zip.File, 0, SEEK_SET);
  }
  const std::string wanted = UpperAscii(entry);
  for (;;) {
    const TPosition start = Tell(zip);
    TLocalEntry local;
    if (TResult r = ReadLocalHeader(zip, local)) {
      Seek(zip, start);
      ShowZipError(3);
      return r;
    }
    // Without a size the end of the data could only be found by decoding it.
    if ((local.Flags & kFlagDescriptor) && local.CompressedSize == 0) {
      ShowZipError(3);
      return rc::InvalidFileData;
    }
    if (UpperAscii(local.Name) == wanted) return rc::Ok;
    if (TResult r = SkipEntryData(zip, local, 4, 5)) return r;
  }
}

namespace {

// Extracts into a local file; the central directory's attributes come back in `attributes`.
TResult ExtractToLocalFile(TZipArchive& zip, const std::string& output, std::uint32_t& attributes) {
  TLocalEntry entry;
  entry.Flags = Word(&zip.Header[6]);
  entry.CompressedSize = Long(&zip.Header[18]);
  std::uint32_t crc = 0;
  if (TResult r = EntryCrc(zip, entry, crc)) return r;

  errno = 0;
  std::FILE* out = std::fopen(output.c_str(), "wb");
  if (!out) return OpenErrorCode(errno);

  TResult r = Decompress(zip, out, crc);
  if (std::fclose(out) != 0 && r == rc::Ok) r = rc::WriteError;
  if (r == rc::Ok) {
    // Reopened for writing, as a file whose time is set must be.
    if (std::FILE* again = std::fopen(output.c_str(), "r+b")) {
      std::fclose(again);
      fs::file_time_type when;
      if (DosTime(Word(&zip.Header[10]), Word(&zip.Header[12]), when)) {
        std::error_code ec;
        fs::last_write_time(output, when, ec);
      }
    } else {
      r = rc::CannotOpen;
    }
  }
  if (r == rc::Ok) r = SkipDescriptor(zip, entry.Flags, nullptr);
  if (r == rc::Ok) r = FindCentralAttributes(zip, UpperAscii(zip.EntryName), attributes);
  if (r != rc::Ok) {
    std::error_code ec;
    fs::remove(output, ec);
  }
  return r;
}

// A floppy has no local path: the entry is extracted beside the staged files and put onto the
// floppy whole, with its time, then given its DOS attributes.
TResult ExtractToFloppy(TZipArchive& zip, const std::string& output) {
  const std::string folder = floppy::StagingFolder();
  if (folder.empty()) return rc::WriteError;
  const std::string staged = folder + "/zip-entry";
  std::uint32_t attributes = 0;
  TResult r = ExtractToLocalFile(zip, staged, attributes);
  if (r == rc::Ok) r = static_cast<TResult>(floppy::PutLocalFile(staged, output));
  if (r == rc::Ok) {
    constexpr std::uint32_t kDosBits = 0x01 | 0x02 | 0x04 | 0x20;  // read-only, hidden, system, archive
    r = static_cast<TResult>(floppy::SetAttributes(output, attributes & kDosBits));
    if (r != rc::Ok) floppy::DeleteFile(output);
  }
  std::error_code ec;
  fs::remove(staged, ec);
  return r;
}

}  // namespace

TResult ExtractEntry(TZipArchive& zip, const std::string& output) {
  if (floppy::IsFloppyPath(output)) return ExtractToFloppy(zip, output);
  std::uint32_t attributes = 0;
  const TResult r = ExtractToLocalFile(zip, output, attributes);
  if (r == rc::Ok) ApplyAttributes(output, attributes);
  return r;
}

TResult CloseZipArchive(TZipArchive& zip) {
  if (!zip.File) {
    ShowZipError(6);
    return kFileNotOpen;
  }
  const int failed = std::fclose(zip.File);
  zip.File = nullptr;
  if (failed != 0) {
    ShowZipError(6);
    return rc::GeneralFailure;
  }
  return rc::Ok;
}

TResult ExtractZipFile(const std::string& archive, const std::string& entry, const std::string& output,
                       const TNextVolumeProc& nextVolume) {
  TZipArchive zip;
  TResult r = OpenZipEntry(zip, archive, entry, nextVolume);
  if (r == rc::Ok) r = ExtractEntry(zip, output);
  const TResult closed = CloseZipArchive(zip);
  return r != rc::Ok ? r : closed;
}
