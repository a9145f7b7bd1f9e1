/*
 * Loads and stores two fields of a disk's boot track: the password in sector 3 and the dummy
 * partition entry in sector 1. The writer patches both in a fresh image of the track and writes
 * that image back in one call, so a failure before that call leaves the disk as it was.
 */
#include "engine/bootmgr/manager_settings.h"

#include <algorithm>
#include <cstring>

#include "engine/bootmgr/boot_track.h"
#include "engine/bootmgr/partition_list.h"
#include "engine/tables/partition_entry_codec.h"

namespace {

constexpr std::size_t kPasswordOffset = 480;
constexpr std::size_t kPasswordSize = 13;

}  // namespace

TResult ReadBootManagerSettings(const TDriveInfo& drive, TBootManagerSettings& settings) {
  settings = {};
  TTrackImage track{};
  if (TResult r = ReadBootTrack(drive, track)) return r;
  const std::uint8_t* sector1 = TrackSector(track, 1);
  if (HasSectorMark(sector1)) {
    if (TResult r = ReadOwnPartition(drive, sector1, settings.DummyStart)) return r;
  }
  const std::uint8_t* password = TrackSector(track, 3) + kPasswordOffset;
  // Zero bytes are skipped wherever they stand, so characters behind a zero in the middle still
  // join the password.
  for (std::size_t i = 0; i < kPasswordSize; ++i)
    if (password[i] != 0) settings.Password += static_cast<char>(password[i]);
  return rc::Ok;
}

TResult WriteBootManagerSettings(const TDriveInfo& drive, const TBootManagerSettings& settings) {
  TBootManagerSettings current;
  // Called for its result code alone: a track whose own entry ReadOwnPartition rejects is refused
  // here before it is patched.
  if (TResult r = ReadBootManagerSettings(drive, current)) return r;
  TTrackImage track{};
  if (TResult r = ReadBootTrack(drive, track)) return r;

  std::uint8_t* password = TrackSector(track, 3) + kPasswordOffset;
  // Clearing first removes the tail of a longer old password. Text beyond 13 characters is cut.
  std::memset(password, 0, kPasswordSize);
  std::copy_n(settings.Password.begin(), std::min(settings.Password.size(), kPasswordSize), password);

  std::uint8_t* own = TrackSector(track, 1) + kOwnPartitionOffset;
  if (settings.DummyStart == 0) {
    std::memset(own, 0, 16);
  } else {
    TRawEntry raw;
    raw.Boot = 0;
    raw.ID = kBootManagerDummyId;
    raw.Start = raw.End = raw.RelStart = settings.DummyStart;
    raw.Count = 1;
    if (TResult r = EncodePartitionEntry(drive, raw)) return r;
    std::copy(raw.Raw.begin(), raw.Raw.end(), own);
  }
  return WriteBootTrack(drive, track);
}
