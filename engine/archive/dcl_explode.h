// Decoder of the PKWARE Data Compression Library's implode format (ZIP method 10) and the ZIP
// format's CRC-32.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/common/result_codes.h"

// Fills up to `max` bytes; `got` 0 means the input has ended. A non-zero code stops the decoder.
using TExplodeRead = std::function<TResult(std::uint8_t* buffer, std::size_t max, std::size_t& got)>;
// Takes every byte it is given; a non-zero code stops the decoder.
using TExplodeWrite = std::function<TResult(const std::uint8_t* data, std::size_t count)>;

// Decodes one stream up to its end code. 0 on success; the code of the read or write function that
// failed; otherwise 216 (bad header, input ending before the end code, a distance reaching before
// the first output byte).
TResult Explode(const TExplodeRead& read, const TExplodeWrite& write);

// Updates a running CRC-32 (polynomial EDB88320h, reflected). Start with FFFFFFFFh and take the
// complement at the end.
std::uint32_t Crc32(const void* data, std::size_t count, std::uint32_t crc);
