// The disk layer: drive table, presence, CHS conversion and sector transfers, routed by platform.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/disk/rules/drive_rules.h"

// State filled at start (HDiskStart).
extern std::array<TDriveInfo, 8> DriveTable;          // index = drive - 80h
extern std::array<bool, 2> FloppyPresent;
extern std::array<bool, 4> CDROMPresent;              // index = drive - 20h
extern std::array<bool, 8> HardDiskPresent;           // index = drive - 80h

// The Windows platform identifier: 1 Windows 95/98, 2 Windows NT (DVWIN_PLATFORM, default 2).
int Platform();

bool ExistsDrive(DriveNum drive);
bool IsDrivePresent(DriveNum drive);
DriveNum LastHardDisk();
TResult GetDriveInfoInt(DriveNum drive, TDriveInfo& info);
TResult GetDriveInfo(DriveNum drive, TDriveInfo& info);
TResult SetDriveInfo(DriveNum drive, const TDriveInfo& info);

// Buffers hold Count x BytesPerSector bytes. Count 0 is a successful no-op.
TResult ReadSector(const TDriveInfo& info, std::uint32_t sector, void* buffer);
TResult BlockReadSector(const TDriveInfo& info, std::uint32_t sector, void* buffer, std::uint8_t count);
TResult WriteSector(const TDriveInfo& info, std::uint32_t sector, void* buffer);
TResult BlockWriteSector(const TDriveInfo& info, std::uint32_t sector, void* buffer, std::uint8_t count);
// Writes Count sectors of Value in blocks of 100, ProcessMessages() after each block.
TResult FillSectors(const TDriveInfo& info, std::uint32_t first, std::uint32_t count, std::uint8_t value);
// Every write so far to the drive reaches the medium before any later one: a write barrier for
// what must be in place before the next write (a cleared head before the body, the body before
// the boot record). 101 when the flush fails. Windows NT flushes the device's buffers; on Windows
// 95/98 a letter's buffers are flushed, while a BIOS write is on the disk when it returns.
TResult FlushDrive(const TDriveInfo& info);
// The program ends on a signal: from here on every sector write fails with 150 and reaches no
// disk, until the next start of the disk layer allows them again.
void StopSectorWrites();
void AllowSectorWrites();
// While one lives, no sector is written: a write fails with 150 and is noted. A writer run under
// it shows, writing nothing, whether all it checks before its first write holds.
class TSectorWritesHeld {
 public:
  TSectorWritesHeld();
  ~TSectorWritesHeld();
  TSectorWritesHeld(const TSectorWritesHeld&) = delete;
  TSectorWritesHeld& operator=(const TSectorWritesHeld&) = delete;
  bool WriteTried() const;

 private:
  bool wasHeld_;
  bool wasTried_;
};

TResult LockVolume(TDriveInfo& info);
TResult UnlockVolume(TDriveInfo& info);
TResult GetLDDNum(DriveNum drive, std::uint32_t sector, DriveNum& letter);
TResult CheckAdmin();
TResult DiskAccessBlocked();

// Start-up and shut-down of the disk layer. argv is the program's command line.
// Returns 0, or the exit code when the program must end (start-up failure or "/DEBUG").
// `ended` is set when the program must end now.
int HDiskStart(const std::vector<std::string>& args, bool& ended);
// A first parameter that starts with "/DEBUG" (any case): the start writes the diagnostics file
// and ends.
bool IsDebugParameter(const std::string& parameter);
void HDiskStop();

// Writes the diagnostics file; false (after saying so) when it cannot be written.
bool WriteDebugReport(const std::string& rest);
void WriteSectorDump(const TDriveInfo& info, std::uint32_t sector, std::string& out);
