/*
 * Provides disk and floppy images and points the disk layer at them through DVWIN_* environment
 * variables. The TempDisks constructor creates the image files, writes the lists describing them
 * into the environment and only then starts the layer, which its destructor stops. The variables
 * belong to the whole process, so two TempDisks alive at once would overwrite each other's. Raw
 * reads and writes go straight to the image files; the other helpers run shell commands and attach
 * loop devices.
 */
#include "support/temp_disks.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/wait.h>

namespace dvtest {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = base / ("dvtest-" + std::to_string(rd()) + std::to_string(rd()));
    // create_directory returns false both for a name already taken and for an error, so either
    // leads to another random name until the attempts run out.
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {
int g_platform = 2;

void CreateSparse(const fs::path& file, std::uint64_t bytes) {
  // resize_file needs an existing file; the bytes it adds read as zero.
  std::ofstream(file, std::ios::binary).close();
  fs::resize_file(file, bytes);
}
}  // namespace

TempDisks::TempDisks(std::vector<DiskSpec> disks, std::vector<LetterSpec> letters,
                     std::vector<std::uint32_t> floppySectors)
    : disks_(std::move(disks)) {
  std::string diskList;
  for (std::size_t i = 0; i < disks_.size(); ++i) {
    const DiskSpec& d = disks_[i];
    fs::path image = dir_ / ("disk" + std::to_string(i) + ".img");
    std::uint64_t sectors = std::uint64_t(d.Cylinders) * d.Heads * d.SectorsPerTrack + d.ExtraSectors;
    CreateSparse(image, sectors * 512);
    images_.push_back(image);
    if (!diskList.empty()) diskList += ':';
    // Each entry is the image path, then heads and sectors per track, as in disk0.img@16/63, with
    // colons between entries.
    diskList += image.string() + "@" + std::to_string(d.Heads) + "/" + std::to_string(d.SectorsPerTrack);
  }
  std::string letterList;
  for (const LetterSpec& l : letters) {
    if (!letterList.empty()) letterList += ':';
    // Letter, disk index, start and count: C on disk 0 from sector 63 for 10017 sectors is
    // C=0@63+10017.
    letterList += std::string(1, l.Letter) + "=" + std::to_string(l.Disk) + "@" + std::to_string(l.Start) + "+" +
                  std::to_string(l.Count);
  }
  std::string floppyList;
  for (std::size_t unit = 0; unit < floppySectors.size(); ++unit) {
    fs::path image = dir_ / ("floppy" + std::to_string(unit) + ".img");
    CreateSparse(image, std::uint64_t(floppySectors[unit]) * 512);
    floppies_.push_back(image);
    if (unit) floppyList += ':';
    floppyList += image.string();
  }
  ::setenv("DVWIN_DISKS", diskList.c_str(), 1);
  ::setenv("DVWIN_LETTERS", letterList.c_str(), 1);
  ::setenv("DVWIN_FLOPPIES", floppyList.c_str(), 1);
  ::setenv("DVWIN_PLATFORM", std::to_string(g_platform).c_str(), 1);
  Restart();
}

// Takes effect at the next TempDisks construction, which is where the variable is set.
void UsePlatform(int platform) { g_platform = platform; }

TempDisks::~TempDisks() {
  HDiskStop();
  ::setenv("DVWIN_DISKS", "", 1);
  ::setenv("DVWIN_LETTERS", "", 1);
  ::setenv("DVWIN_FLOPPIES", "", 1);
}

void TempDisks::Restart() {
  bool ended = false;
  int code = HDiskStart({"dvwin"}, ended);
  if (code != 0 || ended) throw std::runtime_error("disk layer start failed with code " + std::to_string(code));
}

fs::path TempDisks::ImagePath(int disk) const { return images_.at(disk); }
fs::path TempDisks::FloppyPath(int unit) const { return floppies_.at(unit); }
TDriveInfo TempDisks::Info(int disk) const { return DriveTable.at(disk); }

std::vector<std::uint8_t> TempDisks::ReadRawFile(const fs::path& file, std::uint64_t lba, std::uint32_t count) const {
  std::vector<std::uint8_t> data(std::size_t(count) * 512);
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(lba * 512));
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // A short read sets the fail bit, so a range reaching past the end throws instead of returning a
  // zero-filled tail.
  if (!in) throw std::runtime_error("raw read beyond the image " + file.string());
  return data;
}

void TempDisks::WriteRawFile(const fs::path& file, std::uint64_t lba, const std::vector<std::uint8_t>& data) const {
  // Without in, opening for out would truncate the image.
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(lba * 512));
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("raw write failed on " + file.string());
}

std::vector<std::uint8_t> TempDisks::ReadRaw(int disk, std::uint64_t lba, std::uint32_t count) const {
  return ReadRawFile(ImagePath(disk), lba, count);
}

void TempDisks::WriteRaw(int disk, std::uint64_t lba, const std::vector<std::uint8_t>& data) const {
  WriteRawFile(ImagePath(disk), lba, data);
}

std::string RunCommand(const std::string& command, int* exitCode) {
  std::string output;
  // The appended redirection binds only to the last command of a list or pipeline; earlier ones
  // need their own.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) output.append(buf.data(), n);
  int status = ::pclose(pipe);
  // A command ended by a signal has no exit code and yields -1.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

LoopDevice::LoopDevice(const std::filesystem::path& image, std::uint64_t offset) {
  int code = -1;
  std::string out = RunCommand("losetup --find --show --offset " + std::to_string(offset) + " " +
                               ShellQuote(image.string()), &code);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // Failure is kept in error_ rather than thrown, and the empty path_ then tells the destructor
  // there is nothing to detach.
  if (code == 0 && out.rfind("/dev/", 0) == 0) path_ = out;
  else error_ = "losetup: " + out;
}

LoopDevice::~LoopDevice() {
  if (!path_.empty()) RunCommand("losetup --detach " + ShellQuote(path_));
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

}  // namespace dvtest
