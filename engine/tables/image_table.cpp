/*
 * Leaves the profile operations to a derived class: each body here only calls AbstractError, and
 * the constructor passes its arguments on to TTable.
 */
#include "engine/tables/image_table.h"

TImageTable::TImageTable(std::uint8_t* pModified, TResult& err) : TTable(tablekind::Profiles, pModified, err) {}

TResult TImageTable::CheckReferences(std::uint8_t, std::uint8_t) { AbstractError(); }
void TImageTable::ClearEntry(std::uint8_t) { AbstractError(); }
TResult TImageTable::RemovePartitionRefs(std::uint8_t, std::uint8_t) { AbstractError(); }
TResult TImageTable::SwapPartitionRefs(std::uint8_t, std::uint8_t, std::uint8_t) { AbstractError(); }
