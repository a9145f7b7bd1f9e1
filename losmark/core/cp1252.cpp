/*
 * Converts text between CP1252 bytes and Unicode and compares CP1252 text without regard to case.
 * The QString conversions do the work byte by byte through one table; the UTF-8 ones go by way of
 * QString. Going to CP1252 can lose characters, coming back cannot.
 */
#include "losmark/core/cp1252.h"

#include <QList>
#include <array>

namespace losmark {

namespace {

// Unicode of the bytes 80h to 9Fh; the rest of CP1252 is Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// 80h gives U+20AC by the table, while E4h lies outside it and is already its own code point.
char32_t UnicodeOf(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return byte;
}

char ByteOf(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
    // Searches the table backwards: U+20AC is entry 0 and gives 80h. U+0080 is not in it and
    // becomes "?", whereas U+0081 is and gives 81h.
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == code) return static_cast<char>(0x80 + i);
    return '?';
}

unsigned char FoldCase(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    // Upper and lower case lie 20h apart here. D7h is the multiplication sign, and adding 20h
    // would make it equal to the division sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    switch (c) {
        // These capitals lie only 10h below their small letters, as 8Ah and 9Ah; 9Fh has its
        // partner at FFh.
        case 0x8A: case 0x8C: case 0x8E: return c + 0x10;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

}  // namespace

std::string Cp1252FromQString(const QString& text) {
    std::string out;
    out.reserve(text.size());
    // toUcs4 keeps a surrogate pair as one character and turns a lone
    // surrogate into U+FFFD, so each becomes a single "?".
    for (const uint code : text.toUcs4()) out.push_back(ByteOf(code));
    return out;
}

QString QStringFromCp1252(std::string_view cp1252) {
    QString out;
    out.reserve(static_cast<qsizetype>(cp1252.size()));
    for (char c : cp1252) out.append(QChar(static_cast<char16_t>(UnicodeOf(static_cast<unsigned char>(c)))));
    return out;
}

std::string Cp1252FromUtf8(std::string_view utf8) {
    return Cp1252FromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string Utf8FromCp1252(std::string_view cp1252) {
    const QByteArray bytes = QStringFromCp1252(cp1252).toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool SameText(std::string_view a, std::string_view b) {
    // Folding replaces one byte by one byte, so texts of different length can never be equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace losmark
