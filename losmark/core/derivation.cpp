/*
 * Computes a password deterministically from three texts: their bytes are interleaved, the byte
 * sum sets the default length, and sum, byte and position together pick each character from a
 * charset. DeriveSitePassword prepares the inputs, taking charset and length from directives in
 * the info text. The same inputs must keep giving the same result, so any change to order or
 * arithmetic changes existing passwords.
 */
#include "losmark/core/derivation.h"

#include <algorithm>
#include <cstdint>

#include "losmark/core/directives.h"

namespace losmark {

namespace {

constexpr char kFill = 0x01;

int DigitSum(std::int64_t value) {
    // 394 gives 3 + 9 + 4 = 16; zero or a negative value gives 0.
    int sum = 0;
    for (; value > 0; value /= 10) sum += static_cast<int>(value % 10);
    return sum;
}

char ByteAt(std::string_view text, std::size_t i) { return i < text.size() ? text[i] : kFill; }

}  // namespace

std::string ReverseString(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

// The ranges have gaps on purpose of the table: 6 to 8, 16 or 0 all fall through to 10.
int DefaultPasswordLength(int digitSum) {
    if (digitSum >= 1 && digitSum <= 5) return 14;
    if (digitSum >= 9 && digitSum <= 13) return 13;
    if (digitSum >= 17 && digitSum <= 23) return 12;
    if (digitSum >= 26 && digitSum <= 30) return 11;
    return 10;
}

std::string DerivePassword(std::string_view a, std::string_view b, std::string_view c,
                           std::string_view charset, int n, int len) {
    const std::string ra = ReverseString(a);
    const std::string rc = ReverseString(c);

    std::string d;
    // For a "ab", b "c", c "d" and n 4 the first round takes d, c, b and the second only a; the
    // rest is fill, leaving "dcba".
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(n, 0)); ++i) {
        d.push_back(ByteAt(rc, i));
        d.push_back(ByteAt(b, i));
        d.push_back(ByteAt(ra, i));
    }
    // Fill bytes go, and with them any 01h the inputs held themselves.
    std::erase(d, kFill);

    std::int64_t sum = 0;
    // Read as unsigned, or bytes from 80h up could lower the sum.
    for (char byte : d) sum += static_cast<unsigned char>(byte);
    const int length = len != 0 ? len : DefaultPasswordLength(DigitSum(sum));

    // An empty D or charset would make the remainders below divide by zero.
    if (d.empty() || charset.empty() || length <= 0) return {};

    // D repeated as often as needed: position k reads D at (k-1) mod |D|;
    // the checksum stays that of the unrepeated D.
    const std::int64_t m = static_cast<std::int64_t>(charset.size());
    std::string password(static_cast<std::size_t>(length), '\0');
    for (std::int64_t k = 1; k <= length; ++k) {
        const unsigned char byte = static_cast<unsigned char>(d[static_cast<std::size_t>(k - 1) % d.size()]);
        // With "dcba" the sum is 394, so for k = 1 and 26 letters the index is (100 + 1 + 394 - 1)
        // mod 26 = 0, the first letter.
        password[static_cast<std::size_t>(k - 1)] = charset[static_cast<std::size_t>((byte + k + sum - 1) % m)];
    }
    return password;
}

std::string DeriveSitePassword(const std::string& infoText, const std::string& userName,
                               const std::string& generalPassword) {
    const std::string charset = GetDirectiveCharset(infoText, DerivationAlphabet);
    const int len = GetDirectiveLength(infoText);
    const std::string info = StripDirectives(infoText);
    // The total byte count is at least the length of the longest input, so the interleaving
    // reaches every byte. The info counts without its directives.
    const int n = static_cast<int>(userName.size() + generalPassword.size() + info.size());
    return DerivePassword(userName, generalPassword, info, charset, n, len);
}

}  // namespace losmark
