// The one place every sector write passes before it reaches a disk (directly, through a drive
// letter over one, on either platform path). While a scope is open, a write lands only where every
// open scope allows it; anything else is refused with 223 and reaches nothing. A job checks its
// whole plan before its first write; the scope is the net behind that check.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"

class TWriteScope {
 public:
  // Opens with nothing allowed.
  TWriteScope();
  ~TWriteScope();
  TWriteScope(const TWriteScope&) = delete;
  TWriteScope& operator=(const TWriteScope&) = delete;

  // Sectors First to Last (inclusive, absolute on the hard disk 80h..87h) may be written.
  void Allow(DriveNum disk, std::uint32_t first, std::uint32_t last);

  struct TRange {
    DriveNum Disk = 0;
    std::uint32_t First = 0;
    std::uint32_t Last = 0;
  };
  const std::vector<TRange>& Allowed() const { return allowed_; }
  const TWriteScope* Outer() const { return outer_; }

 private:
  std::vector<TRange> allowed_;
  TWriteScope* outer_;
};

// 0 when Count sectors from Sector of the drive may be written now, else 223. A letter's sectors
// are judged where they lie on its hard disk; a floppy is judged as a disk of its own that no
// scope allows.
TResult GuardSectorWrite(const TDriveInfo& info, std::uint32_t sector, std::uint32_t count);
