#pragma once
// Tools nobody here wrote that some checks compare against. Run by hand, a check whose tool is
// missing is skipped; under CI (CI=true, set by .ci/run) it fails, so the check cannot vanish.

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace dvtest {

inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// The first of the programs that is not on PATH, else empty.
inline std::string MissingTool(std::initializer_list<const char*> programs) {
  for (const char* p : programs)
    if (std::system(("command -v " + std::string(p) + " > /dev/null 2>&1").c_str()) != 0) return p;
  return "";
}

// node-pkware's implode program: the test environment names it (DV_IMPLODE_TOOL, from the CMake
// cache variable DV_NODE_PKWARE_DIR).
inline std::string ImplodeTool() {
  const char* tool = std::getenv("DV_IMPLODE_TOOL");
  return tool != nullptr ? tool : "";
}

}  // namespace dvtest
