/*
 * Turns Windows-1252 bytes into UTF-8 text. Bytes below 0x80 are copied unchanged, and 0xA0 to
 * 0xFF are their own code points. The range 0x80 to 0x9F goes through a 32-entry table, and its
 * gaps become U+FFFD. AppendUtf8 writes the one- to four-byte UTF-8 form of each code point.
 */
#include "data/text1252.h"

#include <cstdint>

namespace lq {
namespace {

// Code points of 0x80 ... 0x9F; 0 marks a byte the code page leaves undefined.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

}  // namespace

// The lead byte carries the length and each following byte six bits. For example, 0xE9 is below
// 0x800 and becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // One and a half times the input size is only a first guess. Text full of three-byte
    // characters still makes the string grow.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80) {
            out += c;
        } else if (b < 0xA0) {
            // A zero entry marks an undefined byte, which becomes U+FFFD and is not dropped.
            const char16_t cp = kHigh[b - 0x80];
            AppendUtf8(out, cp != 0 ? cp : 0xFFFD);
        } else {
            AppendUtf8(out, b);  // 0xA0 ... 0xFF are the Latin-1 characters
        }
    }
    return out;
}

}  // namespace lq
