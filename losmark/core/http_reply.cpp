/*
 * Collects an HTTP reply that arrives in pieces of any size and hands on its body bytes. Take
 * gathers bytes in headBytes_ until ParseHttpReplyHead finds the empty line, checks status and
 * length, then passes the rest and later pieces to TakeBody. The state only moves forward, and
 * Failed is never left. The caller's string holds the body, while received_ counts it for
 * Complete.
 */
#include "losmark/core/http_reply.h"

#include <limits>
#include <vector>

namespace losmark {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The last part is pushed after the loop, so even an empty text gives one part; ParseHttpReplyHead
// relies on this when it takes lines[0].
std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = s.find(separator, start)) != std::string_view::npos; start = end + 1)
        parts.push_back(s.substr(start, end - start));
    parts.push_back(s.substr(start));
    return parts;
}

// Only a is lowered, so b must be passed in lower case.
bool SameAsciiText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// A decimal number with blanks around it and an optional sign, up to a 00h
// byte after it; false for anything else and beyond 64 bits.
bool ReadNumber(std::string_view text, std::int64_t& value) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The negative side reaches one further, so the smallest 64-bit value can be read too.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    const std::size_t firstDigit = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tested before multiplying, so magnitude cannot wrap. For the positive limit
        // 9223372036854775807 and digit 8 the bound is 922337203685477579, and a magnitude of
        // 922337203685477580 is refused.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    if (i == firstDigit) return false;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i != text.size() && text[i] != '\0') return false;
    // Negated while unsigned, because the magnitude of the smallest value has no positive signed
    // counterpart.
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

}  // namespace

bool ParseHttpReplyHead(std::string_view bytes, THttpReplyHead& head) {
    // The first empty line ends the head, whichever line end it has: a later CR LF CR LF in the
    // same bytes must not move it, or the reply would depend on how the network split it.
    std::size_t end = bytes.find("\r\n\r\n");
    std::size_t bodyStart = end + 4;
    // npos is the largest value, so LF LF also wins when there is no CR LF CR LF. If neither is
    // found, the wrapped bodyStart goes unused.
    if (const std::size_t lf = bytes.find("\n\n"); lf < end) {
        end = lf;
        bodyStart = lf + 2;
    }
    if (end == std::string_view::npos) return false;
    head = THttpReplyHead{};
    head.bodyStart = bodyStart;
    const std::vector<std::string_view> lines = Split(bytes.substr(0, end), '\n');
    const std::vector<std::string_view> statusLine = Split(Trimmed(lines[0]), ' ');
    std::int64_t status = 0;
    if (statusLine.size() >= 2 && statusLine[0].starts_with("HTTP/") && ReadNumber(statusLine[1], status) &&
        status >= std::numeric_limits<int>::min() && status <= std::numeric_limits<int>::max())
        head.status = static_cast<int>(status);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = Trimmed(lines[i]);
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) continue;
        if (!SameAsciiText(Trimmed(line.substr(0, colon)), "content-length")) continue;
        std::int64_t length = -1;
        // A repeated header replaces the earlier value, so the last one counts, and an unusable
        // last one puts -1 back.
        head.contentLength = ReadNumber(Trimmed(line.substr(colon + 1)), length) && length >= 0 ? length : -1;
    }
    return true;
}

THttpReplyReader::TState THttpReplyReader::Take(std::string_view bytes, std::string& body) {
    if (state_ == TState::Body) return TakeBody(bytes, body);
    if (state_ == TState::Failed) return state_;
    headBytes_.append(bytes);
    THttpReplyHead head;
    if (!ParseHttpReplyHead(headBytes_, head)) {
        if (headBytes_.size() > LongestHead) state_ = TState::Failed;
        return state_;
    }
    head_ = head;
    // Copied before headBytes_ is cleared, as TakeBody only gets a view. These are body bytes that
    // came along with the head.
    const std::string rest = headBytes_.substr(head.bodyStart);
    headBytes_.clear();
    if (head_.status != 200 || head_.contentLength < 0 || head_.contentLength > LongestBody) {
        state_ = TState::Failed;
        return state_;
    }
    state_ = TState::Body;
    return TakeBody(rest, body);
}

THttpReplyReader::TState THttpReplyReader::TakeBody(std::string_view bytes, std::string& body) {
    // Tested before appending, so a piece that goes too far adds nothing: with 10 bytes announced
    // and 8 received, a piece of 3 fails. Take has already refused negative lengths, so the cast
    // keeps the value.
    if (std::uint64_t(received_) + bytes.size() > std::uint64_t(head_.contentLength)) {
        state_ = TState::Failed;
        return state_;
    }
    body.append(bytes);
    received_ += static_cast<std::int64_t>(bytes.size());
    return state_;
}

}  // namespace losmark
