// Windows constants and records that the disk layer exchanges with the device stand-in.
// Layouts follow the published Windows structures (sizes asserted below).
#pragma once
#include <cstdint>

namespace win {

using HANDLE = std::int32_t;
// HANDLE is a plain signed integer here, so the failure value is an ordinary -1 and a test against
// zero does not detect a failed open.
inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;

inline constexpr std::uint32_t GENERIC_READ = 0x80000000u;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr std::uint32_t FILE_SHARE_READ = 1;
inline constexpr std::uint32_t FILE_SHARE_WRITE = 2;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t OPEN_ALWAYS = 4;
inline constexpr std::uint32_t FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;
inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 1;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr std::uint32_t FILE_BEGIN = 0;
// This value is also a legal low half of a position when the high half is in use, so under the
// Win32 rules it means failure just when GetLastError is not ERROR_SUCCESS as well.
inline constexpr std::uint32_t INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_INVALID_FUNCTION = 1;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_WRITE_PROTECT = 19;
inline constexpr std::uint32_t ERROR_NOT_READY = 21;
inline constexpr std::uint32_t ERROR_CRC = 23;
inline constexpr std::uint32_t ERROR_SECTOR_NOT_FOUND = 27;
inline constexpr std::uint32_t ERROR_WRITE_FAULT = 29;
inline constexpr std::uint32_t ERROR_READ_FAULT = 30;
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_NEGATIVE_SEEK = 131;
inline constexpr std::uint32_t ERROR_LOCK_VIOLATION = 33;

// Control codes pack the device type from bit 16, the access from bit 14, the function from bit 2
// and the method in the low two bits. 0x00074004 is thus device 7, read access, function 1, method
// 0.
inline constexpr std::uint32_t IOCTL_DISK_GET_DRIVE_GEOMETRY = 0x00070000u;
inline constexpr std::uint32_t IOCTL_DISK_GET_PARTITION_INFO = 0x00074004u;
inline constexpr std::uint32_t FSCTL_LOCK_VOLUME = 0x00090018u;
inline constexpr std::uint32_t FSCTL_UNLOCK_VOLUME = 0x0009001Cu;
inline constexpr std::uint32_t SMART_RCV_DRIVE_DATA = 0x0007C088u;
inline constexpr std::uint32_t DFP_RECEIVE_DRIVE_DATA = 0x0007C088u;  // the same request through SMARTVSD

// VWIN32 requests (Windows 95/98).
inline constexpr std::uint32_t VWIN32_DIOC_DOS_IOCTL = 1;
inline constexpr std::uint32_t VWIN32_DIOC_DOS_INT25 = 2;
inline constexpr std::uint32_t VWIN32_DIOC_DOS_INT26 = 3;
// Bit 0 of reg_Flags; DOS calls set it to report a failure.
inline constexpr std::uint32_t X86_CARRY_FLAG = 1;

inline constexpr std::uint32_t MEDIA_REMOVABLE = 11;
inline constexpr std::uint32_t MEDIA_FIXED = 12;
inline constexpr std::uint32_t MEDIA_F3_1Pt44_512 = 2;

inline constexpr std::uint32_t DRIVE_UNKNOWN = 0;
inline constexpr std::uint32_t DRIVE_NO_ROOT_DIR = 1;
inline constexpr std::uint32_t DRIVE_REMOVABLE = 2;
inline constexpr std::uint32_t DRIVE_FIXED = 3;

inline constexpr std::uint8_t ATA_IDENTIFY_DEVICE = 0xEC;

#pragma pack(push, 1)
// The disk size is the product of the last three counts and Cylinders: 80 cylinders, 2 tracks, 18
// sectors and 512 bytes give 1,474,560 bytes.
struct DISK_GEOMETRY {
  std::int64_t Cylinders;
  std::uint32_t MediaType;
  std::uint32_t TracksPerCylinder;
  std::uint32_t SectorsPerTrack;
  std::uint32_t BytesPerSector;
};
struct PARTITION_INFORMATION {
  std::int64_t StartingOffset;
  std::int64_t PartitionLength;
  std::uint32_t HiddenSectors;
  std::uint32_t PartitionNumber;
  std::uint8_t PartitionType;
  std::uint8_t BootIndicator;
  std::uint8_t RecognizedPartition;
  std::uint8_t RewritePartition;
  // The fields before it take 28 bytes. Packing to one byte drops the tail padding a compiler
  // would add, so it is spelled out to reach 32.
  std::uint8_t Padding[4];
};
struct IDEREGS {
  std::uint8_t bFeaturesReg, bSectorCountReg, bSectorNumberReg, bCylLowReg, bCylHighReg, bDriveHeadReg,
      bCommandReg, bReserved;
};
struct SENDCMDINPARAMS {
  std::uint32_t cBufferSize;
  IDEREGS irDriveRegs;
  std::uint8_t bDriveNumber;
  std::uint8_t bReserved[3];
  std::uint32_t dwReserved[4];
};
struct DRIVERSTATUS {
  std::uint8_t bDriverError, bIDEError, bReserved[2];
  std::uint32_t dwReserved[2];
};
// The 4-byte size and the 12-byte status put the returned sector at offset 16.
struct SENDCMDOUTPARAMS {
  std::uint32_t cBufferSize;
  DRIVERSTATUS DriverStatus;
  std::uint8_t bBuffer[512];
};
struct DIOC_REGISTERS {
  std::uint32_t reg_EBX, reg_EDX, reg_ECX, reg_EAX, reg_EDI, reg_ESI, reg_Flags;
};
// Needs the one-byte packing: with natural alignment dwBuffer would move from offset 6 to 8 and
// the record would grow from 10 to 12 bytes.
struct DISKIO {
  std::uint32_t dwStartSector;
  std::uint16_t wSectors;
  std::uint32_t dwBuffer;  // flat address
};
#pragma pack(pop)
static_assert(sizeof(DIOC_REGISTERS) == 28);
static_assert(sizeof(DISKIO) == 10);
static_assert(sizeof(DISK_GEOMETRY) == 24);
static_assert(sizeof(PARTITION_INFORMATION) == 32);
static_assert(sizeof(SENDCMDINPARAMS) == 32);
static_assert(sizeof(SENDCMDOUTPARAMS) == 528);

}  // namespace win
