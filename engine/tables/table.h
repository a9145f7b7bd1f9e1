// Base of every table kind: the operations the windows, the command line and the boot-manager
// object call, whatever the kind.
#pragma once
#include <cstdint>
#include <string>

#include "engine/common/result_codes.h"
#include "engine/tables/table_entry.h"

// An operation that a table class must provide but does not: ends the program with run-time error 211.
[[noreturn]] void AbstractError();

class TTable {
 public:
  // Err is always 0 here; derived constructors report their own failures through it.
  TTable(std::uint8_t kind, std::uint8_t* pModified, TResult& err);
  virtual ~TTable();
  TTable(const TTable&) = delete;
  TTable& operator=(const TTable&) = delete;

  std::uint8_t EntryCount() const;

  virtual TResult Check();
  virtual TResult DeleteEntry(std::uint8_t index);
  virtual TResult AddEntry(std::uint8_t index, const TTableEntry& entry);
  virtual TResult ChangeEntry(std::uint8_t index, TTableEntry& entry);
  virtual bool SetActive(std::uint8_t index);
  virtual bool MoveEntry(std::uint8_t from, std::uint8_t to);
  virtual bool IsUsed(std::uint8_t index);
  // Number of used indexes below the kind's entry count (no kind counts differently).
  std::uint8_t UsedCount();
  virtual void GetName(std::string& name);
  virtual void GetEntryText(std::uint8_t index, std::string& text);
  virtual TResult ReadTable();
  virtual TResult WriteTable();
  virtual TResult PrintTable();
  virtual TResult LoadFromFile(const std::string& fileName, bool& ok);
  virtual TResult SaveToFile(const std::string& fileName);
  virtual void GetHeaderLine(std::string& line);
  virtual void GetLineText(std::uint8_t index, std::string& line);

  std::uint8_t Kind;
  std::uint8_t* PModified;  // the creator's restart request; every successful write sets it to 1
  bool Modified = false;    // changes not yet written
};
