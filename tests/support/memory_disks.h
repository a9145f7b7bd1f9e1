// Device maps over memory stores, for the tests of the NT path that need removable drives,
// model names or injected failures, and the fault-injecting double over the image disks of
// TempDisks.
#pragma once
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "engine/disk/hdisk.h"
#include "platform/device_map.h"
#include "platform/win_types.h"

struct MemoryDiskSpec {
  std::uint64_t Cylinders = 4;
  std::uint32_t Heads = 16;
  std::uint32_t SectorsPerTrack = 63;
  bool Removable = false;
  std::string Model;
};

inline std::shared_ptr<win::MemoryBackend> AddMemoryDisk(win::DeviceMap& map, const MemoryDiskSpec& wanted) {
  auto store = std::make_shared<win::MemoryBackend>(wanted.Cylinders * wanted.Heads * wanted.SectorsPerTrack * 512);
  win::DiskDevice d;
  d.Source = "memory";
  d.Store = store;
  d.Heads = wanted.Heads;
  d.SectorsPerTrack = wanted.SectorsPerTrack;
  d.Removable = wanted.Removable;
  d.Model = wanted.Model;
  map.Disks.push_back(d);
  return store;
}

// Installs the map and starts the disk layer on it; stops it (and returns to the environment) on destruction.
class InstalledMap {
 public:
  explicit InstalledMap(win::DeviceMap map) {
    win::SetDeviceMapOverride(std::move(map));
    bool ended = false;
    code_ = HDiskStart({"dvwin"}, ended);
  }
  ~InstalledMap() { HDiskStop(); }
  int Code() const { return code_; }

 private:
  int code_ = 0;
};

// One memory disk behind the fault-injecting double, with the disk layer started on it.
struct FaultyMemoryDisk {
  std::shared_ptr<win::FaultyBackend> Faulty;
  std::unique_ptr<InstalledMap> Installed;

  FaultyMemoryDisk() {
    win::DeviceMap map;
    Faulty = std::make_shared<win::FaultyBackend>(AddMemoryDisk(map, {}));
    map.Disks[0].Store = Faulty;
    Installed = std::make_unique<InstalledMap>(map);
  }
  TDriveInfo Info() const { return DriveTable[0]; }
};

// Puts the fault-injecting double over some image disks of a TempDisks (indexes into DVWIN_DISKS)
// and restarts the disk layer on them; letter volumes over those disks go through the double too.
// The destructor returns to the plain images.
class FaultyImageDisks {
 public:
  explicit FaultyImageDisks(const std::vector<int>& disks);
  ~FaultyImageDisks();
  FaultyImageDisks(const FaultyImageDisks&) = delete;
  FaultyImageDisks& operator=(const FaultyImageDisks&) = delete;
  win::FaultyBackend& Double(int disk) { return *doubles_.at(disk); }

 private:
  std::map<int, std::shared_ptr<win::FaultyBackend>> doubles_;
};

// The writes of a store's recorded events as sector ranges from `firstSector` on, with the
// position of each among the events, to check the order in which they reach the medium.
struct RecordedWrite {
  std::size_t Event;
  std::int64_t First;  // sector from firstSector
  std::uint64_t Count;
};
inline std::vector<RecordedWrite> RecordedWrites(const std::vector<win::StoreEvent>& events, std::uint64_t firstSector) {
  std::vector<RecordedWrite> writes;
  for (std::size_t i = 0; i < events.size(); ++i)
    if (events[i].What == win::StoreEvent::Write)
      writes.push_back({i, static_cast<std::int64_t>(events[i].Offset / 512) - static_cast<std::int64_t>(firstSector),
                        events[i].Length / 512});
  return writes;
}

// Whether every write recorded before event `at` was followed by a flush before it (a write
// barrier stands right before it).
inline bool FlushedBefore(const std::vector<win::StoreEvent>& events, std::size_t at) {
  for (std::size_t k = at; k-- > 0;) {
    if (events[k].What == win::StoreEvent::Flush) return true;
    if (events[k].What == win::StoreEvent::Write) return false;
  }
  return true;
}

inline int FlushCount(const std::vector<win::StoreEvent>& events) {
  return static_cast<int>(std::count_if(events.begin(), events.end(),
                                        [](const win::StoreEvent& e) { return e.What == win::StoreEvent::Flush; }));
}
