/*
 * Holds disk images in memory as a map of 512-byte sectors, writes them out as raw files and boots
 * such files in qemu. DiskImage serves disks built from nothing; ReadSectors and WriteSectors
 * patch images that already exist, for instance ones made by tools started through RunShell.
 * BootInQemu sends the screen text to a file beside the image and polls both that file and the
 * process, so the image's folder must be writable and outlive the call. The file helpers throw on
 * failure, while RunShell returns -1 when there is no exit status to give.
 */
#include "boot_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bootcode_test {

// Unlike At, this adds nothing to the map: nullptr means a sector never touched, which Write
// leaves as zeros.
const Sector* DiskImage::Find(std::uint32_t lba) const {
  auto it = sectors_.find(lba);
  return it == sectors_.end() ? nullptr : &it->second;
}

void DiskImage::Put(std::uint32_t lba, std::size_t offset, std::span<const std::uint8_t> bytes) {
  // A sector is created zero-filled on first use, and later calls change only the bytes they
  // cover.
  Sector& s = sectors_[lba];
  // A range may end exactly at byte 512 but not run into the next sector.
  if (offset + bytes.size() > s.size()) throw std::out_of_range("DiskImage::Put");
  std::copy(bytes.begin(), bytes.end(), s.begin() + static_cast<std::ptrdiff_t>(offset));
}

void DiskImage::SetSignature(std::uint32_t lba) {
  sectors_[lba][510] = 0x55;
  sectors_[lba][511] = 0xAA;
}

void DiskImage::PutEntry(std::uint32_t lba, int slot, std::uint8_t boot, std::uint8_t type,
                         std::uint32_t relStart, std::uint32_t count, std::uint32_t chsLba,
                         std::uint32_t chsLastLba) {
  const auto e = dvtest::MakeEntry(geometry_, boot, type, relStart, count, chsLba, chsLastLba);
  // Slot 3 starts at 446 + 48 = 494 and ends at 509, just below the signature.
  Put(lba, 446 + 16 * static_cast<std::size_t>(slot), e);
  SetSignature(lba);
}

void DiskImage::Write(const std::filesystem::path& file, std::uint32_t totalSectors) const {
  {
    // The inner block closes the stream, and so flushes it, before resize_file sets the final
    // length.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& [lba, data] : sectors_) {
      // Seeking past the end leaves a gap that reads as zeros, so sectors missing from the map
      // cost no writes.
      out.seekp(static_cast<std::streamoff>(lba) * 512);
      out.write(reinterpret_cast<const char*>(data.data()), 512);
    }
    if (!out) throw std::runtime_error("cannot write " + file.string());
  }
  // Extends the file with zeros up to the full disk size; sectors at or beyond totalSectors are
  // cut off.
  std::filesystem::resize_file(file, static_cast<std::uintmax_t>(totalSectors) * 512);
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::uint8_t> ReadSectors(const std::filesystem::path& image, std::uint32_t lba,
                                      std::uint32_t count) {
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(lba) * 512);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 512);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read sets the fail bit, so a range that runs past the end of the image throws instead
  // of returning zeros.
  if (!in) throw std::runtime_error("cannot read " + image.string());
  return bytes;
}

void WriteSectors(const std::filesystem::path& image, std::uint32_t lba,
                  std::span<const std::uint8_t> bytes) {
  // Opening for input as well as output keeps the existing content; output alone would empty the
  // image.
  std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(lba) * 512);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + image.string());
}

int RunShell(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int status = pclose(pipe);
  if (output != nullptr) *output = text;
  // A command ended by a signal has no exit status and gives -1, like a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Never throws, unlike ReadFile: a file that cannot be opened gives an empty string, so it suits
// polling while qemu is still writing.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

QemuRun BootInQemu(const std::filesystem::path& image, BootFrom from,
                   const std::string& waitForText, std::chrono::seconds limit) {
  const std::filesystem::path outFile = image.string() + ".screen";
  const bool floppy = from == BootFrom::Floppy;
  std::vector<std::string> args = {
      "qemu-system-i386", "-nographic", "-no-reboot", "-nic", "none", "-m", "16",
      "-drive", "file=" + image.string() + ",format=raw,if=" + (floppy ? "floppy" : "ide"),
      "-boot", floppy ? "a" : "c",
      "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until the process has
  // been spawned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in order, so stderr joins the screen file only after descriptor 1 has been
  // opened on it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  // Returns an error number directly rather than setting errno, and finds qemu through PATH.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start qemu-system-i386");

  QemuRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    // Tested before the text and the deadline, so a qemu that has ended by itself keeps its real
    // exit status.
    if (done == pid) break;
    if (!waitForText.empty() && ReadText(outFile).find(waitForText) != std::string::npos) {
      kill(pid, SIGKILL);
      // Waits for the killed process so that no zombie stays behind; -1 then keeps its status from
      // being decoded as a debug exit.
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      run.TimedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // isa-debug-exit makes qemu exit with (value << 1) | 1; a normal qemu exit is 0.
  if (status != -1 && WIFEXITED(status) && (WEXITSTATUS(status) & 1) != 0) {
    // A boot sector that reports 12 makes qemu exit with 25, and 25 >> 1 gives 12 again.
    run.DebugExit = WEXITSTATUS(status) >> 1;
  }
  // Read once more after the end, since text may have arrived since the last poll.
  run.Screen = ReadText(outFile);
  return run;
}

void CopyRanges(std::span<std::uint8_t> target, std::span<const std::uint8_t> source,
                std::initializer_list<ByteRange> ranges) {
  for (const ByteRange& r : ranges) {
    // Both ends are included, so {54, 511} copies 458 bytes; target and source must both be longer
    // than Last.
    for (std::size_t i = r.First; i <= r.Last; ++i) target[i] = source[i];
  }
}

}  // namespace bootcode_test
