/*
 * Decodes an imploded stream, pulling packed bytes through one callback and handing unpacked bytes
 * to another. After two header bytes, a flag bit before each item tells a literal from a match
 * that copies earlier output. Both kinds go out through a 4096-byte window that is write buffer
 * and match history at once. Lower steps return false and leave their code in the decoder's
 * failure field, which the main loop passes on. The CRC-32 routine stands apart and shares no
 * state with the decoder.
 */
#include "engine/archive/dcl_explode.h"

#include <array>

namespace {

// The format's fixed Huffman codes, each as runs of (count - 1) << 4 | code length over its
// symbols in order.
constexpr std::uint8_t kLiteralLengths[] = {
    11,  124, 8,   7,   28,  7,   188, 13,  76,  4,   10,  8,   12,  10,  12,  10,  8,   23,  8,   9,
    7,   6,   7,   8,   7,   6,   55,  8,   23,  24,  12,  11,  7,   9,   11,  12,  6,   7,   22,  5,
    7,   24,  6,   11,  9,   6,   7,   22,  7,   11,  38,  7,   9,   8,   25,  11,  8,   11,  9,   12,
    8,   12,  5,   38,  5,   38,  5,   11,  7,   5,   6,   21,  6,   10,  53,  8,   7,   24,  10,  27,
    44,  253, 253, 253, 252, 252, 252, 13,  12,  45,  12,  45,  12,  61,  12,  45,  44,  173};
constexpr std::uint8_t kLengthLengths[] = {2, 35, 36, 53, 38, 23};
constexpr std::uint8_t kDistanceLengths[] = {2, 20, 53, 230, 247, 151, 248};

constexpr std::uint16_t kLengthBase[16] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
// Reached only by the last length symbol with all extra bits set: 264 + 255 = 519. The longest
// real match is therefore 518 bytes.
constexpr unsigned kEndLength = 519;
constexpr unsigned kMaxCodeBits = 13;
// Must hold the farthest distance: high part 63 with 6 low bits gives (63 << 6 | 63) + 1 = 4096.
constexpr std::size_t kWindow = 4096;

// A canonical code: how many codes each length has, and the symbols ordered by code.
struct THuffman {
  std::array<std::uint16_t, kMaxCodeBits + 1> Count{};
  std::array<std::uint16_t, 256> Symbol{};
};

template <std::size_t N>
THuffman BuildCode(const std::uint8_t (&runs)[N]) {
  std::array<std::uint8_t, 256> length{};
  std::size_t symbols = 0;
  for (std::uint8_t run : runs) {
    // A run byte of 35 (23h) gives three symbols in a row a code length of 3.
    for (int n = (run >> 4) + 1; n > 0 && symbols < length.size(); --n) length[symbols++] = run & 15;
  }
  THuffman h;
  for (std::size_t s = 0; s < symbols; ++s) ++h.Count[length[s]];
  std::array<std::uint16_t, kMaxCodeBits + 1> offset{};
  for (unsigned len = 1; len < kMaxCodeBits; ++len) offset[len + 1] = offset[len] + h.Count[len];
  // Ascending symbol order within each length is what makes the code canonical; Decode relies on
  // it.
  for (std::size_t s = 0; s < symbols; ++s)
    if (length[s] != 0) h.Symbol[offset[length[s]]++] = static_cast<std::uint16_t>(s);
  return h;
}

struct TDecoder {
  const TExplodeRead& Read;
  const TExplodeWrite& Write;
  TResult Failure = rc::Ok;  // the code that stopped the decoder

  std::array<std::uint8_t, 4096> In{};
  std::size_t InPos = 0, InLen = 0;
  // Unread bits, next one lowest. Requests are for at most 8 bits, so no more than 15 are held.
  std::uint32_t BitBuf = 0;
  unsigned BitCount = 0;

  std::array<std::uint8_t, kWindow> Out{};
  std::size_t OutPos = 0;   // bytes in Out not yet written
  bool Wrapped = false;     // Out was flushed at least once: the whole window is history

  // False when the input ended or the read function failed (Failure says which).
  bool NextByte(std::uint8_t& byte) {
    if (InPos == InLen) {
      std::size_t got = 0;
      TResult r = Read(In.data(), In.size(), got);
      if (r != rc::Ok) {
        Failure = r;
        return false;
      }
      if (got == 0 || got > In.size()) {
        Failure = rc::BootManagerIncompatible;  // input ended before the end code
        return false;
      }
      InPos = 0;
      InLen = got;
    }
    byte = In[InPos++];
    return true;
  }

  // A need of 0 yields 0 without touching the input, as for length symbols that have no extra
  // bits.
  bool Bits(unsigned need, unsigned& value) {
    while (BitCount < need) {
      std::uint8_t b;
      if (!NextByte(b)) return false;
      BitBuf |= static_cast<std::uint32_t>(b) << BitCount;
      BitCount += 8;
    }
    value = BitBuf & ((1u << need) - 1);
    BitBuf >>= need;
    BitCount -= need;
    return true;
  }

  // The codes are stored with their bits inverted, first bit first.
  bool Decode(const THuffman& h, unsigned& symbol) {
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      unsigned bit;
      if (!Bits(1, bit)) return false;
      code |= static_cast<int>(bit ^ 1);
      const int count = h.Count[len];
      if (code < first + count) {
        symbol = h.Symbol[index + (code - first)];
        return true;
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    Failure = rc::BootManagerIncompatible;  // no such code
    return false;
  }

  // Out keeps its bytes after the write, since later matches still copy from them. Wrapped may be
  // set here because a flush happens only with a full window or at the end of the stream.
  bool Flush() {
    if (OutPos == 0) return true;
    TResult r = Write(Out.data(), OutPos);
    if (r != rc::Ok) {
      Failure = r;
      return false;
    }
    OutPos = 0;
    Wrapped = true;
    return true;
  }

  bool Put(std::uint8_t byte) {
    Out[OutPos++] = byte;
    return OutPos < kWindow || Flush();
  }

  TResult Run() {
    static const THuffman literalCode = BuildCode(kLiteralLengths);
    static const THuffman lengthCode = BuildCode(kLengthLengths);
    static const THuffman distanceCode = BuildCode(kDistanceLengths);

    unsigned literalMode, dictBits;
    if (!Bits(8, literalMode) || !Bits(8, dictBits)) return Failure;
    if (literalMode > 1 || dictBits < 4 || dictBits > 6) return rc::BootManagerIncompatible;

    for (;;) {
      unsigned isMatch;
      if (!Bits(1, isMatch)) return Failure;
      if (isMatch) {
        unsigned symbol, extra;
        if (!Decode(lengthCode, symbol) || !Bits(kLengthExtra[symbol], extra)) return Failure;
        const unsigned length = kLengthBase[symbol] + extra;
        if (length == kEndLength) break;
        // Two-byte matches reach back at most 256 bytes, whatever the header's dictionary size.
        const unsigned lowBits = length == 2 ? 2 : dictBits;
        unsigned high, low;
        if (!Decode(distanceCode, high) || !Bits(lowBits, low)) return Failure;
        const std::size_t distance = ((static_cast<std::size_t>(high) << lowBits) | low) + 1;
        // Before the first flush, positions from OutPos on hold no output yet.
        if (!Wrapped && distance > OutPos) return rc::BootManagerIncompatible;
        // Copying bytewise lets a match overlap its own output: distance 1 and length 5 repeat the
        // last byte five times. The source is recomputed each time because Put can reset OutPos to
        // 0 in mid-match.
        for (unsigned n = 0; n < length; ++n) {
          const std::size_t from = (OutPos + kWindow - distance) % kWindow;
          if (!Put(Out[from])) return Failure;
        }
      } else {
        unsigned literal;
        if (literalMode ? !Decode(literalCode, literal) : !Bits(8, literal)) return Failure;
        if (!Put(static_cast<std::uint8_t>(literal))) return Failure;
      }
    }
    return Flush() ? rc::Ok : Failure;
  }
};

}  // namespace

// Input is requested in blocks of up to 4096 bytes, so the read function may have delivered bytes
// beyond the end code; they are dropped.
TResult Explode(const TExplodeRead& read, const TExplodeWrite& write) {
  TDecoder decoder{read, write};
  return decoder.Run();
}

// To continue over several blocks, pass the returned value back in uncomplemented. A count of 0
// returns it unchanged.
std::uint32_t Crc32(const void* data, std::size_t count, std::uint32_t crc) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < count; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}
