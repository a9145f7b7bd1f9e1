// Command lines and scripts as the command-line mode runs them on the fixed disks, as the program
// block does: construction, Execute, destruction, then the restart it asked for (only recorded in
// the harness's shutdown log). Output is hidden: the base class writes no lines.
// Input: the parameters separated by single NUL bytes; after the first double NUL the script,
// written to the program's default script file (the "FILE" option without a name runs it). An
// input without a double NUL has no script file.
// Every disk write is allowed: changing the disks is what the options are for.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cmdline/command_line.h"
#include "engine/common/system_services.h"
#include "engine/disk/hdisk.h"
#include "fuzz/support/fixture_disks.h"

namespace {

std::vector<std::shared_ptr<dvfuzz::SparseStore>> g_disks;
std::filesystem::path g_script;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dvfuzz::PrepareHarness("command_line");
  g_disks = dvfuzz::InstallFixtureDisks();
  // The program "lives" in the temporary folder: its default script is dvwin.SCR there.
  InitGlobals((dvfuzz::HarnessFolder() / "dvwin").string());
  g_script = dvfuzz::HarnessFolder() / "dvwin.SCR";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find(std::string_view("\0\0", 2));
  const std::string_view line = input.substr(0, split);
  std::vector<std::string> params;
  if (!line.empty()) {
    for (std::size_t at = 0;;) {
      const std::size_t end = line.find('\0', at);
      params.emplace_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
  }
  // The program block runs the command line only when there are parameters.
  // The disk layer ends the start on "/DEBUG..." before any command line exists (and writes its
  // report next to the program), so such inputs have nothing to run.
  if (params.empty() || IsDebugParameter(params[0])) return 0;

  dvfuzz::RestoreFixtureDisks();
  dvfuzz::ClearHarnessFolder();
  for (auto& d : g_disks) d->AllowWrites({{0, d->Sectors() - 1}});
  if (split != std::string_view::npos) {
    const std::string_view script = input.substr(split + 2);
    std::ofstream(g_script, std::ios::binary).write(script.data(), static_cast<std::streamsize>(script.size()));
  }

  ExitCode = 0;
  RebootMode = 0;
  {
    TCommandLine commandLine(params);
    const TResult code = commandLine.Create();
    if (code == rc::Ok) commandLine.Execute();
    else commandLine.ReportError(code);
  }
  PerformRebootMode();
  RebootMode = 0;
  // The requests are only written down; the log need not grow over a whole run.
  if (const char* log = std::getenv("DVWIN_SHUTDOWN_LOG")) std::ofstream(log, std::ios::trunc);
  return 0;
}
