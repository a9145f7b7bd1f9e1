// Second opinions on FAT volumes inside test images: dosfstools, mtools and blkid.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/disk/hdisk.h"
#include "engine/fs/fs_types.h"
#include "support/temp_disks.h"

namespace fattest {

inline std::string Offset(std::uint64_t sector) { return std::to_string(sector * 512); }

// Cuts Count sectors from Start out of an image into a file of their own (the checkers take no
// offset); the caller removes it.
inline std::filesystem::path CutVolume(const std::filesystem::path& image, std::uint64_t start, std::uint64_t count) {
  const std::filesystem::path part = image.string() + ".part";
  dvtest::RunCommand("dd if=" + dvtest::ShellQuote(image.string()) + " of=" + dvtest::ShellQuote(part.string()) +
                     " bs=512 skip=" + std::to_string(start) + " count=" + std::to_string(count) +
                     " conv=sparse status=none");
  return part;
}

// Checks the volume read-only with fsck.fat. Returns fsck.fat's output; the test fails on a
// non-zero exit or any line beyond the summary.
inline std::string ExpectFsckClean(const std::filesystem::path& image, std::uint64_t start, std::uint64_t count) {
  const std::filesystem::path part = CutVolume(image, start, count);
  int code = -1;
  const std::string out = dvtest::RunCommand("fsck.fat -n " + dvtest::ShellQuote(part.string()), &code);
  std::filesystem::remove(part);
  EXPECT_EQ(code, 0) << out;
  std::istringstream lines(out);
  std::string line;
  int count_lines = 0;
  while (std::getline(lines, line))
    if (!line.empty()) ++count_lines;
  EXPECT_EQ(count_lines, 2) << "fsck.fat reported more than its summary:\n" << out;
  return out;
}

// e2fsck's read-only full check of an ext2/3/4 volume: its exit code (0 clean) and output.
inline int E2fsck(const std::filesystem::path& image, std::uint64_t start, std::uint64_t count, std::string& out) {
  const std::filesystem::path part = CutVolume(image, start, count);
  int code = -1;
  out = dvtest::RunCommand("e2fsck -f -n " + dvtest::ShellQuote(part.string()) + " 2>&1", &code);
  std::filesystem::remove(part);
  return code;
}

// An ext2 volume of Count sectors (1 KiB blocks) at Start, made by mkfs.ext2 with the files of
// Folder in it.
inline void MkfsExt2(const std::filesystem::path& image, std::uint64_t start, std::uint64_t count,
                     const std::filesystem::path& folder) {
  int code = -1;
  const std::string out = dvtest::RunCommand("mkfs.ext2 -q -F -b 1024 -L QUELLE -d " + dvtest::ShellQuote(folder.string()) +
                                                 " -E offset=" + Offset(start) + " " + dvtest::ShellQuote(image.string()) +
                                                 " " + std::to_string(count / 2) + "k 2>&1",
                                             &code);
  ASSERT_EQ(code, 0) << out;
}

inline std::string Mtools(const std::string& tool, const std::filesystem::path& image, std::uint64_t start,
                          const std::string& args = "::") {
  return dvtest::RunCommand("MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0 " + tool + " -i " +
                            dvtest::ShellQuote(image.string() + "@@" + Offset(start)) + " " + args);
}

// Low-level probing from the volume's start; `count` sectors, when given, bound the probed area.
inline std::string Blkid(const std::filesystem::path& image, std::uint64_t start, std::uint64_t count = 0) {
  const std::string size = count ? " -S " + Offset(count) : "";
  return dvtest::RunCommand("blkid -p -O " + Offset(start) + size + " " + dvtest::ShellQuote(image.string()));
}

// Value of "key: value" or "key=value" in minfo's output.
inline std::string MinfoField(const std::string& minfo, const std::string& key) {
  std::size_t at = minfo.find("\n" + key + ":");
  if (at == std::string::npos) at = minfo.find("\n" + key + "=");
  if (at == std::string::npos) return "<missing " + key + ">";
  const std::size_t from = at + key.size() + 2;
  std::string value = minfo.substr(from, minfo.find('\n', from) - from);
  while (!value.empty() && value.front() == ' ') value.erase(value.begin());
  return value;
}

inline TSectorBuffer ReadBoot(const TDriveInfo& drive, std::uint32_t sector) {
  TSectorBuffer s{};
  EXPECT_EQ(ReadSector(drive, sector, s.data()), rc::Ok);
  return s;
}

inline std::uint32_t U16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
inline std::uint32_t U32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Runs mkfs.fat on a partition of an image (written in place at its offset).
inline void MkfsFat(const std::filesystem::path& image, std::uint64_t start, std::uint64_t count,
                    const std::string& options) {
  const std::filesystem::path part = image.string() + ".mkfs";
  dvtest::RunCommand("rm -f " + dvtest::ShellQuote(part.string()));
  int code = -1;
  const std::string out = dvtest::RunCommand("mkfs.fat -C " + options + " " + dvtest::ShellQuote(part.string()) +
                                                 " " + std::to_string(count / 2),
                                             &code);
  ASSERT_EQ(code, 0) << out;
  dvtest::RunCommand("dd if=" + dvtest::ShellQuote(part.string()) + " of=" + dvtest::ShellQuote(image.string()) +
                     " bs=512 seek=" + std::to_string(start) + " conv=notrunc,sparse status=none");
  std::filesystem::remove(part);
}

}  // namespace fattest
