/*
 * Checks the text helpers of the tables: reading hex input, formatting sizes and naming partition
 * types. The name list is tested for its row format, the lookup also for an ID with two rows and
 * for IDs with none. The last test runs through all 256 IDs.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/tables/partition_types.h"
#include "engine/tables/table_text.h"

TEST(HexToWord, UsesTheLastFourHexDigits) {
  const struct {
    const char* text;
    std::uint16_t value;
  } cases[] = {{"6", 6}, {"0e", 14}, {"1FF", 511}, {"12345", 0x2345}, {"G1", 1}, {"", 0}, {"ffff", 0xFFFF}, {"x0Z9", 9}};
  // Other characters add nothing to the value, so "G1" gives 1. A fifth digit pushes out the
  // first: "12345" gives 0x2345.
  for (const auto& c : cases) EXPECT_EQ(HexToWord(c.text), c.value) << c.text;
}

// For 8 GB, 8589934592 becomes 8388608 and then 8192, which is not above 10240, so the unit is MB.
// The dot groups thousands, and results are rounded: 953.67 shows as 954.
TEST(FormatSize, DividesWhileAbove10240AtMostFourTimes) {
  const struct {
    double bytes;
    const char* text;
  } cases[] = {
      {10241.0, "10 KB"},
      {8.0 * 1024 * 1024 * 1024, "8.192 MB"},
      {1125899906842624.0, "1.024 TB"},                  // 2^50
      {1152921504606846976.0, "1.048.576 TB"},           // 2^60: still four divisions
      {10240.0 * 1024, "10.240 KB"},                     // not above 10240 after one division
      {10240.0 * 1024 + 1024, "10 MB"},
      {1000000000.0, "954 MB"},
      // At most 10240 bytes: shown in KB like everything else.
      {10240.0, "10 KB"},
      {5000.0, "5 KB"},
      {0.0, "0 KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(PartitionTypeNames, RowsHaveTheDocumentedShape) {
  ASSERT_EQ(PartitionTypeNames.size(), 104u);
  // A multiset keeps duplicates, so the two rows for E4 can be counted.
  std::multiset<std::string> ids;
  for (const char* row : PartitionTypeNames) {
    const std::string r = row;
    EXPECT_LE(r.size(), 25u) << r;
    ASSERT_GE(r.size(), 5u);
    EXPECT_EQ(r.substr(2, 2), ": ") << r;
    EXPECT_NE(std::string("0123456789ABCDEF").find(r[0]), std::string::npos) << r;
    EXPECT_NE(std::string("0123456789ABCDEF").find(r[1]), std::string::npos) << r;
    ids.insert(r.substr(0, 2));
  }
  EXPECT_EQ(ids.count("E4"), 2u);
  EXPECT_EQ(std::string(PartitionTypeNames.front()), "00: Unused");
  EXPECT_EQ(std::string(PartitionTypeNames.back()), "FF: Xenix Bad Block Table");
}

TEST(PartitionTypeName, LastMatchingRowWinsAndUnknownIdsShowQuestionMarks) {
  EXPECT_EQ(PartitionTypeName(0x06), "06: FAT 16");
  EXPECT_EQ(PartitionTypeName(0xB0), "B0: WENDRAKE Dummy");
  EXPECT_EQ(PartitionTypeName(0x11), "11: ???");
  EXPECT_EQ(PartitionTypeName(0xE4), "E4: SpeedStor extended");
  EXPECT_EQ(PartitionTypeName(0x0F), "0F: Ext. Part. (BIOS-Ext)");
  EXPECT_EQ(PartitionTypeName(0xFD), "FD: ???");
}

TEST(ExtendedTypes, AreFiveAndFifteen) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int id = 0; id < 256; ++id) EXPECT_EQ(IsExtendedType(static_cast<std::uint8_t>(id)), id == 0x05 || id == 0x0F) << id;
}
