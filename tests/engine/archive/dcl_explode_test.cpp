/*
 * Checks the decoder for DCL-imploded streams against a known vector, broken streams, failing
 * callbacks and the output of an independent implode tool. Decode plays both ends of the decoder:
 * its read callback hands out a byte vector in small pieces and its write callback collects the
 * result, so a test just compares a code and the bytes. The Crc32 function gets a check of its
 * own.
 */
#include "engine/archive/dcl_explode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "support/required_tool.h"
#include "support/temp_disks.h"
#include "support/zip_builder.h"

namespace {

using dvtest::Bytes;

struct TOutcome {
  TResult Code;
  Bytes Out;
};

// Feeds `in` in pieces of `chunk` bytes, as the archive reader does at volume ends.
TOutcome Decode(const Bytes& in, std::size_t chunk = 7, TResult writeCode = rc::Ok) {
  std::size_t pos = 0;
  TOutcome o{rc::Ok, {}};
  o.Code = Explode(
      [&](std::uint8_t* b, std::size_t max, std::size_t& got) {
        // The remaining length is part of the minimum, so got becomes 0 once the input is used up;
        // that is how the decoder learns of the end.
        got = std::min({max, chunk, in.size() - pos});
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(pos), got, b);
        pos += got;
        return rc::Ok;
      },
      [&](const std::uint8_t* d, std::size_t n) {
        // A failing writer returns before it stores anything, so Out stays empty in that case.
        if (writeCode != rc::Ok) return writeCode;
        o.Out.insert(o.Out.end(), d, d + n);
        return rc::Ok;
      });
  return o;
}


// Text with long and short repeats, bytes of every value and runs beyond the largest window.
Bytes SampleInput() {
  Bytes b;
  // The fixed seed makes the sample the same on each run, so a failure can be repeated.
  std::mt19937 gen(7);
  const std::string words = "KERNEL.SYS COMMAND.COM AUTOEXEC.BAT DEVICE=HIMEM.SYS DOS=HIGH ";
  for (int i = 0; i < 600; ++i) {
    const auto start = gen() % words.size();
    // start is below words.size(), so at least one character is appended; the varying tails give
    // matches of many lengths.
    b.insert(b.end(), words.begin() + static_cast<std::ptrdiff_t>(start), words.end());
    if (i % 50 == 0)
      for (int k = 0; k < 256; ++k) b.push_back(static_cast<std::uint8_t>(gen()));
  }
  // A run this long exceeds the longest DCL match of 518 bytes, so one match token cannot cover
  // it.
  b.insert(b.end(), 700, 'A');
  return b;
}

TEST(Crc32, CheckValueOfTheZipCrc) {
  const std::string s = "123456789";
  // The function leaves both the starting value and the final inversion to its caller, hence the
  // all-ones argument and the complement.
  EXPECT_EQ(~Crc32(s.data(), s.size(), 0xFFFFFFFFu), 0xCBF43926u);
}

TEST(Explode, PublishedVector) {
  // With the default chunk of 7 the eight bytes arrive as 7 and 1, so the stream is also split
  // between two reads.
  const auto o = Decode({0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F});
  EXPECT_EQ(o.Code, rc::Ok);
  EXPECT_EQ(std::string(o.Out.begin(), o.Out.end()), "AIAIAIAIAIAIA");
}

TEST(Explode, BrokenStreamsFailWith216AndCallbackCodesComeBack) {
  const struct {
    const char* what;
    Bytes in;
    TResult expected;
  } cases[] = {
      {"literal mode 2", {0x02, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, rc::BootManagerIncompatible},
      {"dictionary 7", {0x00, 0x07, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, rc::BootManagerIncompatible},
      {"ends before the end code", {0x00, 0x04, 0x82, 0x24, 0x25}, rc::BootManagerIncompatible},
      {"empty input", {}, rc::BootManagerIncompatible},
      // A match as the very first token reaches before the first byte.
      {"distance before the start", {0x00, 0x04, 0x01, 0x00, 0x00, 0x00}, rc::BootManagerIncompatible},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.in).Code, c.expected) << c.what;
  // The stream itself is good, so the code can come from nowhere but the write callback.
  EXPECT_EQ(Decode({0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, 7, rc::WriteError).Code, rc::WriteError);
  const Bytes vec{0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F};
  const TResult readFailure = Explode(
      [](std::uint8_t*, std::size_t, std::size_t&) { return rc::ReadError; },
      [](const std::uint8_t*, std::size_t) { return rc::Ok; });
  EXPECT_EQ(readFailure, rc::ReadError);
}

// Streams of an implode tool nobody here wrote, in both literal modes and all three dictionary
// sizes; binary streams also through dynamite.
TEST(Explode, DecodesWhatNodePkwareImplodes) {
  const std::string implode = dvtest::ImplodeTool();
  // Without the tool the test fails on CI, where a silent skip would hide lost coverage, and is
  // skipped elsewhere.
  if (!std::filesystem::exists(implode)) {
    if (dvtest::UnderCi()) FAIL() << "missing tool node-pkware (" << implode << ")";
    GTEST_SKIP() << "node-pkware is not installed";
  }
  dvtest::TempDir dir;
  const Bytes input = SampleInput();
  dvtest::WriteFile(dir / "in.bin", input);
  for (const char* mode : {"--binary", "--ascii"}) {
    for (const char* size : {"--small", "--medium", "--large"}) {
      const auto packed = dir / "packed.bin";
      // Starts as a failure, so that a run which never sets it is not taken for success.
      int exitCode = -1;
      dvtest::RunCommand(dvtest::ShellQuote(implode) + " " + dvtest::ShellQuote((dir / "in.bin").string()) +
                             " " + mode + " " + size + " --output " + dvtest::ShellQuote(packed.string()),
                         &exitCode);
      // Has to stop the test: packed.bin is reused, and after a failed run it could still hold the
      // stream of the previous mode.
      ASSERT_EQ(exitCode, 0) << mode << size;
      const Bytes stream = dvtest::ReadFile(packed);
      // One-byte pieces force a refill between any two input bytes; 4096 tests large blocks.
      for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
        const auto o = Decode(stream, chunk);
        EXPECT_EQ(o.Code, rc::Ok) << mode << size;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole sample.
        EXPECT_TRUE(o.Out == input) << mode << size << " chunk " << chunk;
      }
      if (std::string(mode) == "--binary") {
        dvtest::RunCommand("dynamite " + dvtest::ShellQuote(packed.string()) + " " +
                               dvtest::ShellQuote((dir / "dyn.bin").string()),
                           &exitCode);
        // A second decoder shows whether a mismatch above lies in the packed stream or in Explode.
        EXPECT_TRUE(dvtest::ReadFile(dir / "dyn.bin") == input) << size;
      }
    }
  }
}

}  // namespace
