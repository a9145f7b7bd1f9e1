// The update check's reply: the HTTP reply as the download reads it while it arrives, then the
// update information in its body as the update window reads it (line 1 the download page, line 2
// the version offered, compared with the program's own). Input: the reply as the server sends it.
// It is read whole and in pieces of changing size. Findings besides crashes: a reply read
// differently in pieces; a body longer than its Content-Length or than the longest reply taken,
// or one taken as complete without that length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "losmark/core/errors.h"
#include "losmark/core/http_reply.h"
#include "losmark/core/settings_ini.h"
#include "losmark/core/update_info.h"

namespace {

using namespace losmark;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::abort();
}

struct TOutcome {
  bool Complete = false;
  std::string Body;
  bool operator==(const TOutcome&) const = default;
};

// Pieces of 1 to 64 bytes from a fixed sequence; 0: the whole reply at once.
TOutcome Read(std::string_view reply, std::uint32_t seed) {
  THttpReplyReader reader;
  TOutcome o;
  std::size_t at = 0;
  while (at < reply.size()) {
    std::size_t piece = reply.size() - at;
    if (seed != 0) {
      seed = seed * 1103515245u + 12345u;
      piece = std::min<std::size_t>(piece, 1 + (seed >> 16) % 64);
    }
    const THttpReplyReader::TState state = reader.Take(reply.substr(at, piece), o.Body);
    at += piece;
    if (reader.Received() != static_cast<std::int64_t>(o.Body.size()))
      Finding("the reader counts " + std::to_string(reader.Received()) + " body bytes, " +
              std::to_string(o.Body.size()) + " were handed out");
    if (state == THttpReplyReader::TState::Body && o.Body.size() > static_cast<std::uint64_t>(reader.ContentLength()))
      Finding("a body beyond its Content-Length");
    if (o.Body.size() > static_cast<std::uint64_t>(THttpReplyReader::LongestBody))
      Finding("a body beyond the longest reply taken");
    if (state == THttpReplyReader::TState::Failed) break;
  }
  o.Complete = reader.Complete();
  if (o.Complete && static_cast<std::int64_t>(o.Body.size()) != reader.ContentLength())
    Finding("a reply taken as complete without its Content-Length");
  if (!o.Complete) o.Body.clear();  // the download reports an error; the file is not read
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  THttpReplyHead head;
  ParseHttpReplyHead(reply, head);

  const TOutcome whole = Read(reply, 0);
  for (std::uint32_t seed : {1u, 2u})
    if (!(Read(reply, seed) == whole)) Finding("the reply reads differently in pieces");
  if (!whole.Complete) return 0;

  const std::vector<std::string> lines = SplitSettingsText(whole.Body);
  if (lines.size() < 2) return 0;  // the window shows its error text
  IsWebAddress(lines[0]);
  try {
    IsNewerVersion(lines[1], "1.0.1.2");
  } catch (const ConversionError&) {
    // the window shows the conversion error
  }
  return 0;
}
