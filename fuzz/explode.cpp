// The DCL decoder of the archive reader (ZIP method 10) and the ZIP CRC. Input: one imploded
// stream. It is decoded twice, handed over in the largest pieces the decoder asks for and in
// pieces of 7 bytes (as at volume ends); the write refuses output beyond 16 MiB, more than any
// entry of a rescue floppy. Finding besides crashes: the two decodings differ.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/archive/dcl_explode.h"

namespace {

constexpr std::size_t kLongestOutput = 16u << 20;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::abort();
}

struct TDecoding {
  TResult Code = rc::Ok;
  std::vector<std::uint8_t> Out;
  std::uint32_t Crc = 0xFFFFFFFFu;  // running, over every piece written
};

TDecoding Decode(const std::uint8_t* data, std::size_t size, std::size_t piece) {
  TDecoding d;
  std::size_t at = 0;
  d.Code = Explode(
      [&](std::uint8_t* buffer, std::size_t max, std::size_t& got) {
        got = std::min({max, piece, size - at});
        std::copy_n(data + at, got, buffer);
        at += got;
        return rc::Ok;
      },
      [&](const std::uint8_t* bytes, std::size_t count) {
        if (count > kLongestOutput - d.Out.size()) return rc::WriteError;
        d.Out.insert(d.Out.end(), bytes, bytes + count);
        d.Crc = Crc32(bytes, count, d.Crc);
        return rc::Ok;
      });
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TDecoding whole = Decode(data, size, SIZE_MAX);
  const TDecoding pieces = Decode(data, size, 7);
  if (whole.Code != pieces.Code || whole.Out != pieces.Out)
    Finding("the stream decodes differently in pieces of 7 bytes (codes " + std::to_string(whole.Code) + " and " +
            std::to_string(pieces.Code) + ")");
  if (whole.Crc != Crc32(whole.Out.data(), whole.Out.size(), 0xFFFFFFFFu))
    Finding("the CRC over the pieces written differs from the CRC of the whole output");
  return 0;
}
