#include "engine/disk/disk_library.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/common/system_services.h"
#include "engine/disk/qt_thunk.h"
#include "engine/disk16/resource/library_resource.h"
#include "platform/library_file.h"

std::uint16_t DiskLibrary = 0;
std::string DiskLibraryFile;

namespace {

bool g_resourceReplaced = false;
std::optional<std::span<const std::uint8_t>> g_resource;
win::LockedFile g_file;  // holds the lock on DiskLibraryFile while the library is loaded

std::optional<std::span<const std::uint8_t>> FindLibraryResource() {
  if (g_resourceReplaced) return g_resource;
  return DiskLibraryResourceBytes();
}

std::string Numbered(const std::string& base, int n) {
  char digits[8];
  std::snprintf(digits, sizeof digits, ".%03d", n);
  return base + digits;
}

// "~" + the program's file name, its extension cut within the file name only.
std::string BaseName(const std::string& folder) {
  std::filesystem::path program(ProgramPath());
  std::string name = program.filename().string();
  std::string ext = program.extension().string();
  if (!ext.empty()) {
    auto pos = name.find(ext);
    if (pos != std::string::npos) name.erase(pos);
  }
  return folder + "~" + name;
}

}  // namespace

void SetDiskLibraryResource(std::optional<std::span<const std::uint8_t>> bytes) {
  g_resourceReplaced = true;
  g_resource = bytes;
}

void UseBuiltDiskLibraryResource() {
  g_resourceReplaced = false;
  g_resource.reset();
}

TResult InstallDiskLibrary() {
  std::string refusal;
  const std::string folder = win::PrivateTempFolder(&refusal);
  if (folder.empty()) {
    // The box that follows has only the code; the reason goes where the person who starts us sees it.
    std::fprintf(stderr, "dvwin: no private folder for the disk library: %s\n", refusal.c_str());
    return rc::CannotOpen;
  }
  const std::string base = BaseName(folder);

  int n = 0;
  while (n < 255 && win::FileExists(Numbered(base, n))) ++n;
  // Stale copies below the first free number go; one that a running copy holds stops the clean-up.
  while (n > 0 && n < 254 && win::FileExists(Numbered(base, n - 1))) {
    if (!win::DeleteUnlockedFile(Numbered(base, n - 1))) break;
    --n;
  }

  auto resource = FindLibraryResource();
  if (!resource) return rc::CannotOpen;

  // Created exclusively, never truncated: another running copy may have loaded an existing file.
  for (; n <= 255; ++n) {
    const std::string file = Numbered(base, n);
    if (win::FileExists(file) && !win::DeleteUnlockedFile(file)) continue;
    auto created = g_file.Create(file);
    if (created == win::LockedFile::Result::Exists) continue;
    if (created == win::LockedFile::Result::Failed) return rc::CannotOpen;
    DiskLibraryFile = file;
    if (!g_file.Write(*resource)) return rc::GeneralFailure;
    DiskLibrary = LoadLib16(DiskLibraryFile);
    return rc::Ok;
  }
  return rc::CannotOpen;
}

void RemoveDiskLibrary() {
  if (DiskLibrary) FreeLib16(DiskLibrary);
  DiskLibrary = 0;
  if (!DiskLibraryFile.empty()) std::remove(DiskLibraryFile.c_str());
  g_file.Release();
  DiskLibraryFile.clear();
}
