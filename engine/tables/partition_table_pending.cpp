/*
 * Answers requests to print, size, format or copy a table with NotSupportedByTable and leaves the
 * entries and the drive untouched.
 */
#include "engine/tables/partition_table.h"

TResult TPartitionTable::PrintTable() { return rc::NotSupportedByTable; }
TResult TPartitionTable::GetSizeLimits(std::uint8_t, std::uint32_t&, std::uint32_t&) { return rc::NotSupportedByTable; }
// The flag is set although the call fails, so a caller that looks only at it gets a definite no.
TResult TPartitionTable::CanFormat(std::uint8_t, TFileSystem, bool& possible) {
  possible = false;
  return rc::NotSupportedByTable;
}
TResult TPartitionTable::Format(std::uint8_t, TFileSystem) { return rc::NotSupportedByTable; }
TResult TPartitionTable::CopyBegin(std::uint8_t, TableRef, std::uint8_t, void*, TCopyProgress, std::uint32_t&) {
  return rc::NotSupportedByTable;
}
TResult TPartitionTable::CopyStep(std::uint32_t) { return rc::NotSupportedByTable; }
TResult TPartitionTable::CopyEnd(std::uint8_t, TableRef, std::uint8_t) { return rc::NotSupportedByTable; }
void TPartitionTable::ReleaseCopyContext() {}
