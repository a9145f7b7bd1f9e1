/*
 * Puts boot code from the program's resources into boot records and wipes it again. The install
 * calls read the sector, replace the code area in memory and write the whole sector back, so the
 * partition entries behind that area survive. PutEBRCode does only the middle step, on an image
 * its caller supplies.
 */
#include "engine/tables/boot_code_install.h"

#include <algorithm>
#include <cstring>

#include "engine/bootcode/code_resources.h"
#include "engine/disk/hdisk.h"
#include "engine/tables/boot_record.h"

namespace {

TResult LoadCode(const char* name, std::uint8_t* buffer, std::uint16_t& size) {
  const auto code = FindCodeResource(name);
  if (!code) return rc::CannotOpen;
  // Both checks come before the copy, so a failed load leaves the buffer as it was.
  if (code->size() > size) {
    size = 0;
    return rc::BufferTooSmall;
  }
  std::copy(code->begin(), code->end(), buffer);
  size = static_cast<std::uint16_t>(code->size());
  return rc::Ok;
}

bool IsPresentHardDisk(DriveNum drive) {
  const DriveNum last = LastHardDisk();
  return drv::IsHardDisk(drive) && drv::IsHardDisk(last) && drive <= last;
}

// Loads the code with the code area as capacity (a larger code would reach into the entries).
TResult PutCode(const TDriveInfo& drive, const char* name, std::size_t area, std::uint8_t* image) {
  if (!IsPresentHardDisk(drive.Drive)) return rc::InvalidDrive;
  std::uint8_t code[kBootRecordSize] = {};
  std::uint16_t size = static_cast<std::uint16_t>(area);
  const TResult result = LoadCode(name, code, size);
  if (result != rc::Ok) return result;
  // Copies the whole area, not just the code's length: a code of 300 bytes in an area of 446
  // brings 146 zeros along, so nothing of the old code stays behind it.
  std::memcpy(image, code, area);
  SetBootSignature(image);
  return rc::Ok;
}

TResult InstallCode(const TDriveInfo& drive, std::uint32_t sector, const char* name, std::size_t area) {
  // PutCode tests this too, but only after the read; here an absent drive is never accessed.
  if (!IsPresentHardDisk(drive.Drive)) return rc::InvalidDrive;
  if (!FindCodeResource(name)) return rc::CannotOpen;  // before the disk is touched
  auto image = MakeSectorBuffer(drive);
  TResult result = ReadSector(drive, sector, image.data());
  if (result == rc::Ok) result = PutCode(drive, name, area, image.data());
  if (result == rc::Ok) result = WriteSector(drive, sector, image.data());
  return result;
}

}  // namespace

TResult LoadEBRCode(std::uint8_t* buffer, std::uint16_t& size) { return LoadCode(kEbrCodeResource, buffer, size); }
TResult LoadMBRCode(std::uint8_t* buffer, std::uint16_t& size) { return LoadCode(kMbrCodeResource, buffer, size); }

TResult PutEBRCode(const TDriveInfo& drive, std::uint8_t* image) {
  return PutCode(drive, kEbrCodeResource, kBootCodeSize, image);
}

TResult InstallEBRCode(const TDriveInfo& drive, std::uint32_t sector) {
  return InstallCode(drive, sector, kEbrCodeResource, kBootCodeSize);
}

TResult InstallMBRCode(const TDriveInfo& drive) { return InstallCode(drive, 0, kMbrCodeResource, kMbrCodeSize); }

TResult ClearBootCode(const TDriveInfo& drive, std::uint32_t sector) {
  auto image = MakeSectorBuffer(drive);
  TResult result = ReadSector(drive, sector, image.data());
  if (result != rc::Ok) return result;
  // The entries from byte 446 on and the signature go back as they were read.
  std::fill_n(image.data(), kBootCodeSize, 0);
  return WriteSector(drive, sector, image.data());
}
