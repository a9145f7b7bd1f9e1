// The exports of the 16-bit disk library WDWin. Each takes the argument block as the flat thunk
// pushed it and answers a 16-bit result; no exception leaves the library.
#include <cstring>
#include <string>

#include "engine/disk16/debug_block.h"
#include "engine/disk16/drive_letters.h"
#include "engine/disk16/library_state.h"
#include "engine/disk16/presence.h"
#include "engine/disk16/real_mode.h"
#include "engine/disk16/transfers.h"

// C linkage keeps the export names unmangled, and default visibility exports them even in a build
// that hides symbols.
#define WDWIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Reads the pushed arguments in order.
class Arguments {
 public:
  Arguments(const std::uint8_t* data, std::uint32_t size) : data_(data), size_(size) {}
  std::uint16_t Word() { return static_cast<std::uint16_t>(Take(2)); }
  std::uint32_t Long() { return static_cast<std::uint32_t>(Take(4)); }
  // The size must match exactly: a Word and a Long need 6 bytes, and both 5 and 8 bytes fail.
  bool Complete() const { return ok_ && at_ == size_; }

 private:
  // Values are little-endian, so bytes 80 00 read as 0080h. A short read clears ok_ for good,
  // which lets a caller read all its arguments first and test Complete once.
  std::uint64_t Take(std::uint32_t n) {
    std::uint64_t v = 0;
    if (!data_ || at_ + n > size_) {
      ok_ = false;
      return 0;
    }
    for (std::uint32_t i = 0; i < n; ++i) v |= std::uint64_t(data_[at_ + i]) << (8 * i);
    at_ += n;
    return v;
  }
  const std::uint8_t* data_;
  std::uint32_t size_, at_ = 0;
  bool ok_ = true;
};

// Turns the caller's 16-bit far pointer into a usable address through the host. `bytes` must cover
// everything that will be touched, and callers treat null as a bad argument.
void* Far(std::uint32_t pointer, std::uint32_t bytes) {
  const DpmiServices& s = wdwin::Services();
  return s.TranslatePointer(s.Context, pointer, bytes);
}

template <typename F>
std::uint16_t Guarded(F body) {
  try {
    return body();
  } catch (...) {
    return rc::GeneralFailure;
  }
}

// Shared by the read and write exports, which differ only in the direction flag.
std::uint16_t Transfer(bool read, const std::uint8_t* a, std::uint32_t n) {
  Arguments args(a, n);
  std::uint32_t infoPtr = args.Long(), sector = args.Long(), bufferPtr = args.Long();
  std::uint16_t count = args.Word();
  if (!args.Complete()) return rc::InvalidParameter;
  auto* info = static_cast<TDriveInfo*>(Far(infoPtr, sizeof(TDriveInfo)));
  if (!info) return rc::InvalidParameter;
  // A copy makes the checks below and BlockIO work with the same values, even if the caller's
  // buffer overlaps the record.
  TDriveInfo record = *info;
  // The transfer must fit a 16-bit size: 127 sectors of 512 bytes (65,024) pass, 128 (65,536) do
  // not.
  if (count > 255 || std::uint32_t(count) * record.BytesPerSector > 0xFFFF) return rc::InvalidParameter;
  auto* buffer = static_cast<std::uint8_t*>(Far(bufferPtr, std::uint32_t(count) * record.BytesPerSector));
  // A null buffer is accepted for a count of 0, because BlockIO then returns before it uses the
  // buffer.
  if (!buffer && count) return rc::InvalidParameter;
  return wdwin::BlockIO(read, record, sector, buffer, count);
}

}  // namespace

WDWIN_EXPORT int LIBMAIN(const DpmiServices* services) {
  try {
    // Any answer but 0 fails the load; missing services and exceptions both answer 1.
    return services ? wdwin::StartLibrary(services) : 1;
  } catch (...) {
    return 1;
  }
}

WDWIN_EXPORT void WEP() {
  try {
    wdwin::StopLibrary();
  } catch (...) {
  }
}

WDWIN_EXPORT std::uint16_t EXISTSDRIVE(const std::uint8_t* a, std::uint32_t n) {
  return Guarded([&]() -> std::uint16_t {
    Arguments args(a, n);
    std::uint16_t drive = args.Word();
    // The answer is yes or no, so malformed arguments count as an absent drive instead of giving
    // an error code.
    if (!args.Complete() || drive > 0xFF) return 0;
    return wdwin::ExistsDrive(static_cast<DriveNum>(drive)) ? 1 : 0;
  });
}

WDWIN_EXPORT std::uint16_t GETDRIVEINFO(const std::uint8_t* a, std::uint32_t n) {
  return Guarded([&]() -> std::uint16_t {
    Arguments args(a, n);
    std::uint16_t drive = args.Word();
    std::uint32_t infoPtr = args.Long();
    if (!args.Complete()) return rc::InvalidParameter;
    auto* info = static_cast<TDriveInfo*>(Far(infoPtr, sizeof(TDriveInfo)));
    if (!info) return rc::InvalidParameter;
    if (drive > 0xFF) return rc::InvalidDrive;
    // The call works on a copy, so a failure leaves the caller's record untouched. For a floppy,
    // the fields the BIOS does not supply keep the caller's values.
    TDriveInfo record = *info;
    TResult r = wdwin::GetDriveInfo(static_cast<DriveNum>(drive), record);
    if (r == rc::Ok) *info = record;
    return r;
  });
}

WDWIN_EXPORT std::uint16_t BLOCKREADSECTOR(const std::uint8_t* a, std::uint32_t n) {
  return Guarded([&] { return Transfer(true, a, n); });
}

WDWIN_EXPORT std::uint16_t BLOCKWRITESECTOR(const std::uint8_t* a, std::uint32_t n) {
  return Guarded([&] { return Transfer(false, a, n); });
}

WDWIN_EXPORT std::uint16_t GETLDDNUM(const std::uint8_t* a, std::uint32_t n) {
  return Guarded([&]() -> std::uint16_t {
    Arguments args(a, n);
    std::uint16_t drive = args.Word();
    std::uint32_t sector = args.Long(), letterPtr = args.Long();
    if (!args.Complete()) return rc::InvalidParameter;
    auto* letterWord = static_cast<std::uint8_t*>(Far(letterPtr, 2));
    if (!letterWord) return rc::InvalidParameter;
    DriveNum letter = drv::None;
    TResult r = wdwin::GetLDDNum(static_cast<DriveNum>(drive), sector, letter);
    // The letter goes out as a 16-bit word with a zero high byte. It is written when no partition
    // matched as well, as drv::None, and the result is still Ok, so the caller must look at the
    // letter.
    letterWord[0] = letter;
    letterWord[1] = 0;
    return r;
  });
}

WDWIN_EXPORT std::uint16_t DEBUGDRIVEINFO(const std::uint8_t* a, std::uint32_t n) {
  return Guarded([&]() -> std::uint16_t {
    Arguments args(a, n);
    std::uint16_t drive = args.Word();
    std::uint32_t namePtr = args.Long();
    // Unusable arguments give the same 0 as a written block, so the caller cannot tell them apart.
    if (!args.Complete()) return 0;
    // The name is a Pascal string, a length byte followed by the text. One byte is translated
    // first to learn the length, then the whole: a length of 12 needs 13 bytes.
    auto* length = static_cast<const std::uint8_t*>(Far(namePtr, 1));
    if (!length) return 0;
    auto* text = static_cast<const char*>(Far(namePtr, 1u + *length));
    if (!text) return 0;
    wdwin::AppendDebugBlock(static_cast<DriveNum>(drive), wdwin::LibraryHighestDisk, std::string(text + 1, *length));
    return 0;
  });
}
