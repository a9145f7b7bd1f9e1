/*
 * Reloads the device map from the environment, swaps fault-injecting doubles in for chosen stores
 * and restarts the disk layer on the result; destruction restarts it without them.
 */
#include "support/memory_disks.h"

#include <stdexcept>

FaultyImageDisks::FaultyImageDisks(const std::vector<int>& disks) {
  win::DeviceMap map;
  std::string error;
  if (!win::LoadDeviceMapFromEnvironment(map, error)) throw std::runtime_error(error);
  for (int d : disks) {
    auto& store = map.Disks.at(d).Store;
    doubles_[d] = std::make_shared<win::FaultyBackend>(store);
    // Map and doubles_ share one object, so Double() reaches the store in use.
    store = doubles_[d];
  }
  win::SetDeviceMapOverride(std::move(map));
  bool ended = false;
  if (int code = HDiskStart({"dvwin"}, ended); code != 0 || ended)
    throw std::runtime_error("disk layer start failed with code " + std::to_string(code));
}

FaultyImageDisks::~FaultyImageDisks() {
  HDiskStop();  // drops the override
  bool ended = false;
  HDiskStart({"dvwin"}, ended);
}
