// The "FILE" option: a script of options, one per line.
#include <filesystem>
#include <fstream>

#include "engine/cmdline/command_line.h"
#include "engine/cmdline/command_line_texts.h"
#include "engine/cmdline/script_lines.h"
#include "engine/common/system_services.h"
#include "engine/common/text_convert.h"

namespace {

// The program's own script: its folder + its file name up to the first "." + ".SCR".
std::string DefaultScript() {
  const std::string file = std::filesystem::path(ProgramPath()).filename().string();
  return ProgramFolder() + file.substr(0, file.find('.')) + ".SCR";
}

}  // namespace

void TCommandLine::RunScript(const std::string& fileName) {
  // A script that runs itself would recurse without end.
  if (scriptDepth_ >= kMaxScriptDepth) {
    WriteError(Oem(cltext::InvalidCall));
    return;
  }
  const std::string name = fileName.empty() ? DefaultScript() : fileName;
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) {
    WriteError(Oem("Die Datei ") + Oem(name) + Oem(" existiert nicht!"));
    return;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    ReportError(rc::FileNotOpened);
    return;
  }
  std::string bytes;
  char block[4096];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.append(block, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    ReportError(rc::ReadError);
    return;
  }

  ++scriptDepth_;
  std::string optionName, value;
  DriveNum disk = drv::None;
  for (const std::string& line : SplitScriptLines(bytes))
    if (SplitParameter(StripScriptLine(line), optionName, value, disk) && !ErrorFlag)
      ExecuteOption(optionName, value, disk);
  --scriptDepth_;
}
