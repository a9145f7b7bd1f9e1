/*
 * Finds bracketed groups in an info text and either reads them or cuts them out. FindGroup locates
 * a pair and Content takes what lies between; the two readers look at the first group of their
 * kind, while the strippers go through all of them. Nothing here keeps state, so the calls may
 * come in any order.
 */
#include "losmark/core/directives.h"

#include <optional>

#include "losmark/core/number_text.h"

namespace losmark {

namespace {

struct TGroup {
    std::size_t open;   // position of the opening character
    std::size_t close;  // position of the closing character
};

std::optional<TGroup> FindGroup(std::string_view text, char open, char close, std::size_t from = 0) {
    const std::size_t o = text.find(open, from);
    if (o == std::string_view::npos) return std::nullopt;
    const std::size_t c = text.find(close, o + 1);
    if (c == std::string_view::npos) return std::nullopt;
    return TGroup{o, c};
}

std::string_view Content(std::string_view text, const TGroup& g) {
    return text.substr(g.open + 1, g.close - g.open - 1);
}

std::string RemoveGroups(std::string_view text, char open, char close) {
    std::string out;
    std::size_t pos = 0;
    // A failed search ends the loop, so an unclosed group stays in the remainder: "a<b>c<d" gives
    // "ac<d".
    while (auto g = FindGroup(text, open, close, pos)) {
        out.append(text.substr(pos, g->open - pos));
        pos = g->close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace

std::string GetDirectiveCharset(std::string_view infoText, std::string_view alphabet) {
    const auto g = FindGroup(infoText, '<', '>');
    const std::string_view content = g ? Content(infoText, *g) : std::string_view();
    // The test for empty content has to come first, as content[0] needs a byte; "<>" therefore
    // selects the whole alphabet.
    if (content.empty() || (content[0] != 'Z' && content[0] != 'B')) return std::string(alphabet);
    const bool wantDigits = content[0] == 'Z';
    std::string set;
    for (char c : alphabet)
        if ((c >= '0' && c <= '9') == wantDigits) set.push_back(c);
    return set;
}

int GetDirectiveLength(std::string_view infoText) {
    const auto g = FindGroup(infoText, '[', ']');
    return g ? DigitsToInt(std::string(Content(infoText, *g))) : 0;
}

std::string StripDirectives(std::string_view infoText) {
    // Angle groups go first, so a bracket inside one cannot pair with a bracket outside: "a<[>b]"
    // becomes "ab]".
    std::string text = RemoveGroups(RemoveGroups(infoText, '<', '>'), '[', ']');
    const std::size_t last = text.find_last_not_of(' ');
    if (last != std::string::npos) text.erase(last + 1);
    return text;
}

std::string StripBraceGroups(std::string_view infoText) { return RemoveGroups(infoText, '{', '}'); }

}  // namespace losmark
