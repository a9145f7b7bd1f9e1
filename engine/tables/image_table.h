// The boot-profile table (kind 3): the base the profile table is built on.
#pragma once
#include <cstdint>

#include "engine/tables/table.h"

class TImageTable : public TTable {
 public:
  TImageTable(std::uint8_t* pModified, TResult& err);

  virtual TResult CheckReferences(std::uint8_t from, std::uint8_t to);
  virtual void ClearEntry(std::uint8_t index);
  // Drops every profile's reference to entry Index of Disk's boot-manager list.
  virtual TResult RemovePartitionRefs(std::uint8_t disk, std::uint8_t index);
  // Exchanges the profiles' references to entries A and B of Disk's boot-manager list.
  virtual TResult SwapPartitionRefs(std::uint8_t disk, std::uint8_t a, std::uint8_t b);
};
