#pragma once
// An HTTP/1.0 reply as the update check's download reads it, piece by piece
// as it arrives: the head up to its empty line, then the body. Only a reply
// with status 200 and a Content-Length of at most LongestBody is taken, and it
// is complete only when the body has exactly that length.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace losmark {

struct THttpReplyHead {
    int status = 0;                   // 0 without a status line "HTTP/... code"
    std::int64_t contentLength = -1;  // -1 when missing or not a number
    std::size_t bodyStart = 0;        // the body's first byte in the bytes read
};

// False while the bytes hold no whole head: its end, the first empty line
// (CR LF CR LF or LF LF), has not arrived.
bool ParseHttpReplyHead(std::string_view bytes, THttpReplyHead& head);

class THttpReplyReader {
public:
    // A head still without its end after this many bytes ends the download.
    static constexpr std::size_t LongestHead = 65536;
    // The reply is a small text of which two lines are used; a longer one is
    // refused at its head, so no more than this is ever kept or written.
    static constexpr std::int64_t LongestBody = 65536;
    enum class TState { Head, Body, Failed };

    // Takes the next bytes received and appends the body bytes among them to
    // `body`. Failed (for good) for a head that is too long, a status other
    // than 200, no Content-Length or one above LongestBody, or a body longer
    // than announced.
    TState Take(std::string_view bytes, std::string& body);
    // At the connection's end: the whole body has arrived.
    bool Complete() const { return state_ == TState::Body && received_ == head_.contentLength; }
    TState State() const { return state_; }
    std::int64_t ContentLength() const { return head_.contentLength; }
    std::int64_t Received() const { return received_; }

private:
    TState TakeBody(std::string_view bytes, std::string& body);

    TState state_ = TState::Head;
    std::string headBytes_;
    THttpReplyHead head_;
    std::int64_t received_ = 0;
};

}  // namespace losmark
