/*
 * Gives table kinds their fallback behaviour. Unless overridden, checking, reading, writing,
 * printing and file transfer answer NotSupportedByTable, while SetActive, MoveEntry and the two
 * line texts end the program. The edit defaults store nothing and only set Modified, so changing
 * the entry is left to the derived class. Kind picks the entry count that bounds DeleteEntry and
 * UsedCount.
 */
#include "engine/tables/table.h"

#include <cstdio>
#include <cstdlib>

void AbstractError() {
  std::fputs("Runtime error 211\n", stderr);
  std::fflush(stderr);
  std::exit(211);
}

TTable::TTable(std::uint8_t kind, std::uint8_t* pModified, TResult& err) : Kind(kind), PModified(pModified) {
  err = rc::Ok;
}

TTable::~TTable() = default;

// A kind past the end of the array, such as 4, has 0 entries, so DeleteEntry then refuses every
// index.
std::uint8_t TTable::EntryCount() const { return Kind < EntriesPerKind.size() ? EntriesPerKind[Kind] : 0; }

TResult TTable::Check() { return rc::NotSupportedByTable; }

TResult TTable::DeleteEntry(std::uint8_t index) {
  if (index >= EntryCount()) return rc::InvalidParameter;
  Modified = true;
  return rc::Ok;
}

TResult TTable::AddEntry(std::uint8_t, const TTableEntry&) {
  Modified = true;
  return rc::Ok;
}

TResult TTable::ChangeEntry(std::uint8_t, TTableEntry&) {
  Modified = true;
  return rc::Ok;
}

bool TTable::SetActive(std::uint8_t) { AbstractError(); }
bool TTable::MoveEntry(std::uint8_t, std::uint8_t) { AbstractError(); }
bool TTable::IsUsed(std::uint8_t) { return false; }

std::uint8_t TTable::UsedCount() {
  std::uint8_t count = 0;
  // IsUsed is virtual, so the derived class decides the count; with the default it is 0.
  for (std::uint8_t i = 0; i < EntryCount(); ++i)
    if (IsUsed(i)) ++count;
  return count;
}

void TTable::GetName(std::string& name) { name.clear(); }
void TTable::GetEntryText(std::uint8_t, std::string& text) { text.clear(); }
TResult TTable::ReadTable() { return rc::NotSupportedByTable; }
TResult TTable::WriteTable() { return rc::NotSupportedByTable; }
TResult TTable::PrintTable() { return rc::NotSupportedByTable; }

TResult TTable::LoadFromFile(const std::string&, bool& ok) {
  ok = false;
  return rc::NotSupportedByTable;
}

TResult TTable::SaveToFile(const std::string&) { return rc::NotSupportedByTable; }
void TTable::GetHeaderLine(std::string&) { AbstractError(); }
void TTable::GetLineText(std::uint8_t, std::string&) { AbstractError(); }
