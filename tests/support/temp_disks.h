// Test fixture: sparse disk images in a temporary folder, named by DVWIN_DISKS, with the disk
// layer started on them. Nothing here ever names a real disk.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/disk/hdisk.h"

namespace dvtest {

// A temporary folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct DiskSpec {
  std::uint32_t Cylinders = 16;
  std::uint16_t Heads = 255;
  std::uint16_t SectorsPerTrack = 63;
  std::uint32_t ExtraSectors = 0;  // appended beyond whole cylinders
};

// A letter drive over a partition of one of the disks ("C" over disk 0 from sector 63, 1000 sectors).
struct LetterSpec {
  char Letter = 'C';
  int Disk = 0;
  std::uint32_t Start = 0;
  std::uint32_t Count = 0;
};

class TempDisks {
 public:
  // Creates the images (sparse, zero-filled), sets DVWIN_DISKS / DVWIN_LETTERS / DVWIN_FLOPPIES
  // and restarts the disk layer so that DriveTable describes them.
  explicit TempDisks(std::vector<DiskSpec> disks, std::vector<LetterSpec> letters = {},
                     std::vector<std::uint32_t> floppySectors = {});
  ~TempDisks();

  // Restarts the disk layer on the same images (after changing env or geometry).
  void Restart();

  const std::filesystem::path& Folder() const { return dir_.Path(); }
  std::filesystem::path ImagePath(int disk) const;
  std::filesystem::path FloppyPath(int unit) const;
  TDriveInfo Info(int disk) const;  // DriveTable entry of 80h + disk

  // Raw access to an image, bypassing the engine (no sector-3 rule).
  std::vector<std::uint8_t> ReadRaw(int disk, std::uint64_t lba, std::uint32_t count = 1) const;
  void WriteRaw(int disk, std::uint64_t lba, const std::vector<std::uint8_t>& data) const;
  std::vector<std::uint8_t> ReadRawFile(const std::filesystem::path& file, std::uint64_t lba, std::uint32_t count = 1) const;
  void WriteRawFile(const std::filesystem::path& file, std::uint64_t lba, const std::vector<std::uint8_t>& data) const;

 private:
  TempDir dir_;
  std::vector<DiskSpec> disks_;
  std::vector<std::filesystem::path> images_;
  std::vector<std::filesystem::path> floppies_;
};

// A loop device over an image, attached with losetup (as root) and detached with the object.
// Path() is empty when none could be attached; Error() then says why.
class LoopDevice {
 public:
  explicit LoopDevice(const std::filesystem::path& image, std::uint64_t offset = 0);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
};

// The Windows platform on which the disk layer of every later TempDisks runs (2 NT, the default;
// 1 Windows 95/98 through the 16-bit disk library).
void UsePlatform(int platform);

// Runs a shell command (test tools such as sfdisk, fsck.fat, mdir); returns its standard output
// and, through exitCode, its exit status. Standard error is appended to the output.
std::string RunCommand(const std::string& command, int* exitCode = nullptr);
// Quotes a path for RunCommand.
std::string ShellQuote(const std::string& s);

}  // namespace dvtest
