/*
 * Makes text of unknown bytes fit for one line of output, either C style or as a JSON string. Both
 * forms walk the text with SequenceAt, which decodes one UTF-8 character at an offset or answers
 * length 0, and a caller that gets 0 must step one byte itself to move on. The path and file error
 * helpers at the end only pass their text through the C style form.
 */
#include "files/LineQuoting.h"

#include "TextsAndLimits.h"
#include "platform/Multibyte.h"

#include <array>
#include <cstdint>

namespace mivo {

namespace {

// The length of the valid UTF-8 sequence at text[at], with its code point, or
// a length of 0 where the bytes there are not one (a stray continuation byte,
// an overlong form, a surrogate, a value past U+10FFFF, a cut sequence).
struct Sequence {
    std::size_t length = 0;
    char32_t codePoint = 0;
};

// `at` must be below text.size(), since the lead byte is read unchecked. The lead gives the length
// and the top bits of the value; each later byte adds six: E3 81 82 runs 0x3, 0xC1, 0x3042.
Sequence SequenceAt(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) {
        return {1, lead};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;  // below it the form is overlong
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (text.size() - at < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {};
        }
        value = (value << 6) | (next & 0x3F);
    }
    // The bit patterns alone let bad values through: C0 AF decodes to 0x2F, below the 0x80 a
    // two-byte form must reach.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {};
    }
    return {length, value};
}

// Takes code points, not bytes: 0x80 to 0x9F are controls here, yet also occur as continuation
// bytes of ordinary characters.
bool IsControl(char32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

bool NeedsQuoting(std::string_view text)
{
    if (text.empty() || text.front() == '"') {
        return true;
    }
    for (std::size_t at = 0; at < text.size();) {
        const Sequence sequence = SequenceAt(text, at);
        if (sequence.length == 0 || IsControl(sequence.codePoint)) {
            return true;
        }
        at += sequence.length;
    }
    return false;
}

// Always three digits, the most a C octal escape takes, so a digit that follows in the text is not
// read into it. 0x1B gives \033.
void AppendOctal(std::string& into, std::uint8_t byte)
{
    into += '\\';
    into += static_cast<char>('0' + (byte >> 6));
    into += static_cast<char>('0' + ((byte >> 3) & 7));
    into += static_cast<char>('0' + (byte & 7));
}

// The C escape of an ASCII byte that has one, or 0.
char NamedEscape(std::uint8_t byte)
{
    switch (byte) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    case '\\': return '\\';
    case '"': return '"';
    default: return 0;
    }
}

}  // namespace

std::string QuotedForLine(std::string_view text)
{
    if (!NeedsQuoting(text)) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const Sequence sequence = SequenceAt(text, at);
        const auto byte = static_cast<std::uint8_t>(text[at]);
        if (sequence.length == 0) {
            // Only this byte is given up, and decoding resumes at the next: E3 81 41 becomes
            // \343\201A, keeping the valid A.
            AppendOctal(quoted, byte);
            ++at;
            continue;
        }
        // Asked before IsControl, which also holds for a newline and would turn it into \012.
        if (const char escape = NamedEscape(byte); sequence.length == 1 && escape != 0) {
            quoted += '\\';
            quoted += escape;
        } else if (IsControl(sequence.codePoint)) {
            // A C1 control is two bytes in UTF-8, each escaped: U+0085 becomes \302\205.
            for (std::size_t i = 0; i < sequence.length; ++i) {
                AppendOctal(quoted, static_cast<std::uint8_t>(text[at + i]));
            }
        } else {
            quoted.append(text.substr(at, sequence.length));
        }
        at += sequence.length;
    }
    quoted += '"';
    return quoted;
}

std::string JsonQuoted(std::string_view text)
{
    constexpr std::string_view hex = "0123456789abcdef";
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const Sequence sequence = SequenceAt(text, at);
        if (sequence.length == 0) {
            quoted += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        const char32_t c = sequence.codePoint;
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (IsControl(c)) {
            quoted += "\\u00";
            quoted += hex[c >> 4];
            quoted += hex[c & 0xF];
        } else {
            quoted += text.substr(at, sequence.length);
        }
        at += sequence.length;
    }
    return quoted + "\"";
}

std::string PathForLine(const std::string& path)
{
    return QuotedForLine(platform::PathAsText(path));
}

std::string FileErrorForLine(const platform::FileException& failure)
{
    const std::string& path = failure.FullPath();
    return platform::FileErrorTextShowing(failure.Cause(),
                                          path.empty() ? std::string(kUnnamedFileText) : PathForLine(path));
}

}  // namespace mivo
