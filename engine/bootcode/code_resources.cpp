#include "engine/bootcode/code_resources.h"

namespace {

// The EBR boot code (ebr_boot.asm): follows the EBR chain to the active logical drive.
const std::uint8_t kEbrBootCode[] = {
#include "ebr_boot.inc"
};

// The MBR boot code ("BSBootstrapAsmCode") is not part of this program.
struct CodeResource {
  std::string_view Name;
  std::span<const std::uint8_t> Bytes;
};

const CodeResource kResources[] = {
    {"BEBootstrapAsmCode", kEbrBootCode},
};

}  // namespace

std::optional<std::span<const std::uint8_t>> FindCodeResource(std::string_view name) {
  for (const CodeResource& r : kResources) {
    if (r.Name == name) return r.Bytes;
  }
  return std::nullopt;
}
