/*
 * Wraps ReadSector and WriteSector with a temporary buffer big enough for a whole drive sector, so
 * that callers can keep a TSectorBuffer of fixed size.
 */
#include "engine/fs/boot_sector_io.h"

#include <algorithm>
#include <vector>

#include "engine/disk/hdisk.h"

namespace {

// The disk layer transfers whole sectors of the drive's size.
std::vector<std::uint8_t> TransferBuffer(const TDriveInfo& drive) {
  // The larger of the two sizes is taken, so a drive reporting smaller sectors still gets room for
  // the fixed buffer.
  return std::vector<std::uint8_t>(std::max<std::size_t>(drive.BytesPerSector, kSectorBufferSize), 0);
}

}  // namespace

TResult ReadBootSector(const TDriveInfo& drive, std::uint32_t sector, TSectorBuffer& buffer) {
  std::vector<std::uint8_t> data = TransferBuffer(drive);
  const TResult code = ReadSector(drive, sector, data.data());
  // A failed read leaves the caller's buffer as it was.
  if (code == rc::Ok) std::copy_n(data.begin(), buffer.size(), buffer.begin());
  return code;
}

TResult WriteBootSector(const TDriveInfo& drive, std::uint32_t sector, const TSectorBuffer& buffer) {
  std::vector<std::uint8_t> data = TransferBuffer(drive);
  std::copy(buffer.begin(), buffer.end(), data.begin());
  return WriteSector(drive, sector, data.data());
}
