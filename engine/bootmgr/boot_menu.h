// The boot menu (15 profiles) spread over every disk that carries the boot manager.
#pragma once
#include <cstdint>

#include "engine/bootmgr/boot_menu_types.h"
#include "engine/common/result_codes.h"

struct TBootMenuIndexes {
  std::uint8_t Default = 0;
  std::uint8_t ExtraProfile = kNoExtraProfile;
  std::uint8_t DefaultNight = 0;
};

// Names, flags and indexes come from the lowest disk with the boot manager, each disk's Map
// row from that disk, passwords and key buffers from the lowest disk. 240 when no disk
// carries the boot manager.
TResult ReadBootMenu(TBootProfiles& profiles, TBootMenuIndexes& indexes);
// Writes sectors 2, 3 and 4 of every disk with the boot manager, each read and changed in place.
TResult WriteBootMenu(const TBootProfiles& profiles, const TBootMenuIndexes& indexes);
