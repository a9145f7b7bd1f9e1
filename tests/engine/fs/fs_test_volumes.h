// Volumes made by the tools of other makers inside test images: mkfs.fat at a sector offset with
// the image's geometry, files put in with mcopy.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fat_test_tools.h"
#include "support/temp_disks.h"

namespace fstest {

struct ToolVolume {
  int FatBits = 16;         // 12, 16 or 32
  std::uint32_t Start = 0;  // sector offset in the image, also the hidden sectors
  std::uint32_t Count = 0;  // sectors
  std::uint16_t Heads = 255;
  std::uint16_t SectorsPerTrack = 63;
  std::string Label;        // empty: none
};

inline void MakeToolVolume(const std::filesystem::path& image, const ToolVolume& v) {
  std::string cmd = "mkfs.fat -F " + std::to_string(v.FatBits) + " -g " + std::to_string(v.Heads) + "/" +
                    std::to_string(v.SectorsPerTrack) + " -h " + std::to_string(v.Start) + " --offset " +
                    std::to_string(v.Start) + " -i 12345678";
  if (!v.Label.empty()) cmd += " -n " + dvtest::ShellQuote(v.Label);
  cmd += " " + dvtest::ShellQuote(image.string()) + " " + std::to_string(v.Count / 2);
  int code = -1;
  const std::string out = dvtest::RunCommand(cmd, &code);
  ASSERT_EQ(code, 0) << cmd << "\n" << out;
}

// Writes `bytes` pseudo-random bytes to a file in the folder and copies it into the volume's root.
inline std::filesystem::path PutFile(const std::filesystem::path& image, std::uint32_t start,
                                     const std::filesystem::path& folder, const std::string& name, std::size_t bytes) {
  const std::filesystem::path file = folder / name;
  dvtest::RunCommand("head -c " + std::to_string(bytes) + " /dev/urandom > " + dvtest::ShellQuote(file.string()));
  int code = -1;
  const std::string out = dvtest::RunCommand("MTOOLS_SKIP_CHECK=1 mcopy -o -i " +
                                                 dvtest::ShellQuote(image.string() + "@@" + fattest::Offset(start)) +
                                                 " " + dvtest::ShellQuote(file.string()) + " ::/" + name,
                                             &code);
  EXPECT_EQ(code, 0) << out;
  return file;
}

}  // namespace fstest
