#include <gtest/gtest.h>

#include <string>

#include "losmark/core/http_reply.h"

namespace {

using losmark::THttpReplyReader;
using TState = THttpReplyReader::TState;

std::string Head(const std::string& length) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + length + "\r\n\r\n";
}

}  // namespace

// The update reply is a small text: an announced length beyond 64 KiB is refused at the
// head, before a byte of the body is kept; 64 KiB itself is read whole.
TEST(HttpReplyReader, BodyLimitedTo64KiB) {
    struct Case {
        const char* name;
        std::string length;
        std::size_t sent;
        TState state;
    };
    const Case cases[] = {
        {"exactly 64 KiB", "65536", 65536, TState::Body},
        {"one byte more announced", "65537", 65537, TState::Failed},
        {"300 MB announced", "314572800", 4096, TState::Failed},
        {"64 KiB announced, more sent", "65536", 70000, TState::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THttpReplyReader reader;
        std::string body;
        // The head and the first 1000 bytes arrive together, the rest in pieces.
        const std::string reply = Head(c.length) + std::string(c.sent, 'x');
        TState state = TState::Head;
        for (std::size_t at = 0, piece = Head(c.length).size() + 1000; at < reply.size() && state != TState::Failed;
             at += piece, piece = 8192)
            state = reader.Take(std::string_view(reply).substr(at, piece), body);
        EXPECT_EQ(state, c.state);
        EXPECT_LE(body.size(), std::size_t(THttpReplyReader::LongestBody));
        if (c.state == TState::Body) {
            EXPECT_EQ(body.size(), c.sent);
            EXPECT_TRUE(reader.Complete());
        } else {
            EXPECT_FALSE(reader.Complete());
        }
        if (c.length != "65536") {
            EXPECT_EQ(body.size(), 0u);  // refused at the head
        }
    }
}
