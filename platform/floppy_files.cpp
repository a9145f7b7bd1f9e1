/*
 * Reads and changes files on floppy images by running mtools programs. An operation first resolves
 * its path to an image and a name on it, then starts the tool for that image and turns the exit
 * code into one of the result codes. Data held in memory travels through a temporary file in one
 * private folder shared by the whole process. Because the tools' exit codes do not tell a missing
 * file from other failures, reading, deleting and setting attributes look the name up in a
 * directory listing first.
 */
#include "platform/floppy_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/device_map.h"
#include "platform/process_launch.h"

namespace fs = std::filesystem;

namespace floppy {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}

// The image behind a letter, or empty when the map has no floppy there.
std::string BackingFile(char letter) {
  const auto& floppies = win::CurrentDeviceMap().Floppies;
  // Only A and B get here, since ParseFloppyPath refuses other letters.
  const std::size_t index = letter == 'A' ? 0 : 1;
  if (!floppies[index]) return {};
  return floppies[index]->Source;
}

int Mtools(std::vector<std::string> args, std::string* output = nullptr) {
  TLaunchOptions options;
  options.ExtraEnvironment = {"MTOOLS_SKIP_CHECK=1", "MTOOLS_NO_VFAT=1"};
  options.NoInput = true;  // mtools asks on name clashes
  options.Output = output;
  return RunProgramAndWait(args, options);
}

struct TTarget {
  std::string Image;
  std::string Name;  // on the floppy, "/" separated
};

// Ok is 0, so callers can return early on any nonzero result.
int Resolve(const std::string& path, TTarget& target) {
  char letter = 0;
  if (!ParseFloppyPath(path, letter, target.Name)) return NoDrive;
  target.Image = BackingFile(letter);
  return target.Image.empty() ? NoDrive : Ok;
}

// The atomic counter gives concurrent calls different names. With no staging folder the name would
// be "/f0" in the root, so callers test the folder first.
std::string StagedName() {
  static std::atomic<unsigned> counter{0};
  return StagingFolder() + "/f" + std::to_string(counter++);
}

}  // namespace

bool ParseFloppyPath(std::string_view path, char& letter, std::string& name) {
  // The separator is required: "A:\" passes and leaves an empty name, while "A:NAME" is refused.
  if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
  letter = Upper(path[0]);
  if (letter != 'A' && letter != 'B') return false;
  name.assign(path.substr(3));
  for (char& c : name)
    if (c == '\\') c = '/';
  return true;
}

bool IsFloppyPath(std::string_view path) {
  char letter;
  std::string name;
  return ParseFloppyPath(path, letter, name);
}

std::string StagingFolder() {
  static std::once_flag once;
  static std::string folder;
  // The attempt is made once, even with several threads, so a failure leaves the folder empty for
  // the rest of the run.
  std::call_once(once, [] {
    // A TMPDIR that names no folder leaves no staging folder: the floppy's files fail as write errors.
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return;
    std::string pattern = (temp / "dvwin-floppy-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      folder = pattern;
      // Registered after the static string was constructed, so it runs before that string is
      // destroyed and can still read the folder's name.
      std::atexit([] {
        std::error_code ec;
        fs::remove_all(folder, ec);
      });
    }
  });
  return folder;
}

int PutLocalFile(const std::string& localSource, const std::string& path) {
  TTarget t;
  if (int r = Resolve(path, t)) return r;
  std::error_code ec;
  if (!fs::is_regular_file(localSource, ec)) return FileMissing;
  // "::/" is the root of the image given with -i. -o overwrites without asking, -m keeps the
  // modification time, and "--" keeps a name that starts with a dash from being read as an option.
  return Mtools({"mcopy", "-i", t.Image, "-o", "-m", "--", localSource, "::/" + t.Name}) == 0 ? Ok : WriteFailed;
}

int PutFile(const std::string& path, std::string_view data) {
  if (StagingFolder().empty()) return WriteFailed;
  const std::string staged = StagedName();
  {
    std::ofstream f(staged, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    // The flush brings a full disk to light here, and the end of the block closes the file before
    // mcopy reads it.
    if (!f.flush()) return WriteFailed;
  }
  ::chmod(staged.c_str(), 0600);
  const int r = PutLocalFile(staged, path);
  std::error_code ec;
  fs::remove(staged, ec);
  return r;
}

bool FileExists(const std::string& path) {
  TTarget t;
  if (Resolve(path, t) != Ok) return false;
  const std::size_t slash = t.Name.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : t.Name.substr(0, slash);
  // mdir gives exit code 1 for a missing name as for any other failure: look for it in the list.
  std::string list;
  if (Mtools({"mdir", "-i", t.Image, "-b", "-a", "::/" + dir}, &list) != 0) return false;
  // The bare listing gives full paths, so "A:\dir\name.txt" lists "::/dir" and looks for
  // "::/DIR/NAME.TXT". Both sides are put in upper case because FAT names ignore case.
  const std::string wanted = UpperAscii("::/" + t.Name);
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (UpperAscii(line) == wanted) return true;
    start = end + 1;
  }
  return false;
}

int ReadFile(const std::string& path, std::string& data) {
  TTarget t;
  if (int r = Resolve(path, t)) return r;
  if (!FileExists(path)) return FileMissing;
  if (StagingFolder().empty()) return ReadFailed;
  const std::string staged = StagedName();
  int r = Mtools({"mcopy", "-i", t.Image, "-n", "--", "::/" + t.Name, staged}) == 0 ? Ok : ReadFailed;
  // The caller's data stays untouched unless the copy from the floppy succeeded.
  if (r == Ok) {
    std::ifstream f(staged, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (f.bad()) r = ReadFailed;
  }
  std::error_code ec;
  fs::remove(staged, ec);
  return r;
}

int DeleteFile(const std::string& path) {
  TTarget t;
  if (int r = Resolve(path, t)) return r;
  if (!FileExists(path)) return FileMissing;
  return Mtools({"mdel", "-i", t.Image, "--", "::/" + t.Name}) == 0 ? Ok : WriteFailed;
}

int SetAttributes(const std::string& path, std::uint32_t attributes) {
  TTarget t;
  if (int r = Resolve(path, t)) return r;
  if (!FileExists(path)) return FileMissing;
  // Each of the four flags is passed with a plus or a minus, so bits missing from the mask are
  // cleared: 0x21 gives +r -h -s +a.
  const auto bit = [&](std::uint32_t mask, char flag) { return std::string(1, (attributes & mask) ? '+' : '-') + flag; };
  return Mtools({"mattrib", "-i", t.Image, bit(0x01, 'r'), bit(0x02, 'h'), bit(0x04, 's'), bit(0x20, 'a'),
                 "::/" + t.Name}) == 0
             ? Ok
             : WriteFailed;
}

int SetVolumeLabel(const std::string& root, const std::string& label) {
  TTarget t;
  if (int r = Resolve(root, t)) return r;
  // Only the drive letter of the root matters; a name after it is ignored.
  return Mtools({"mlabel", "-i", t.Image, "::" + UpperAscii(label)}) == 0 ? Ok : WriteFailed;
}

}  // namespace floppy
