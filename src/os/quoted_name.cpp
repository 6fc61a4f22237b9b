#include "os/quoted_name.h"

#include <cstdint>

namespace karvelo {

namespace {

// Shell characters that a name cannot hold unquoted.
constexpr std::string_view kShellSpecial = "!\"$&()*;<=>[^`|?\\ '";
// Characters that stand for themselves in C's double quotes and in the
// shell's alike.
constexpr std::string_view kPlain = "%+,-./:]_@";

// The length of the UTF-8 character that starts at `at`, 0 when the bytes
// there are none or no printable one (the C1 controls, U+0080-U+009F, are
// not).
std::size_t printableCharacter(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        value = (value << 6) | (byte(at + i) & 0x3Fu);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (overlong || surrogate || value > 0x10FFFF || (value >= 0x80 && value <= 0x9F)) return 0;
    return length;
}

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Whether `plain` holds for every ASCII character of `name` (given with
// its position) and every other character is printable UTF-8.
template <typename Plain>
bool everyCharacter(std::string_view name, Plain plain) {
    for (std::size_t at = 0; at < name.size(); ++at) {
        const auto c = static_cast<unsigned char>(name[at]);
        if (c < 0x80) {
            if (!plain(c, at)) return false;
            continue;
        }
        const std::size_t length = printableCharacter(name, at);
        if (length == 0) return false;
        at += length - 1;
    }
    return true;
}

// '#' or '~' in front, '{' or '}' standing alone: what a shell would take
// otherwise only there.
bool specialInFront(std::string_view name, unsigned char c, std::size_t at) {
    return at == 0 && (c == '#' || c == '~' || ((c == '{' || c == '}') && name.size() == 1));
}

// A name needs quotes for a shell character, a character special in front,
// a control character or a byte of no printable character.
bool needsQuotes(std::string_view name) {
    return name.empty() || !everyCharacter(name, [&](unsigned char c, std::size_t at) {
               return !isControl(c) &&
                      kShellSpecial.find(static_cast<char>(c)) == std::string_view::npos &&
                      !specialInFront(name, c, at);
           });
}

// Whether every character of `name` means itself in double quotes, in C and
// in the shell: then a name with single quotes is put in double quotes.
bool plainInDoubleQuotes(std::string_view name) {
    return everyCharacter(name, [&](unsigned char c, std::size_t at) {
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        return letter || specialInFront(name, c, at) || c == ' ' || c == '\'' ||
               kPlain.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

char escapeLetter(unsigned char c) {
    switch (c) {
        case '\a': return 'a';
        case '\b': return 'b';
        case '\f': return 'f';
        case '\n': return 'n';
        case '\r': return 'r';
        case '\t': return 't';
        case '\v': return 'v';
        default: return 0;
    }
}

void appendEscape(std::string& out, unsigned char c) {
    out += '\\';
    if (const char letter = escapeLetter(c); letter != 0) {
        out += letter;
        return;
    }
    out += static_cast<char>('0' + ((c >> 6) & 7));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

// In single quotes, the escapes in $'...' outside them.
std::string singleQuoted(std::string_view name) {
    std::string out = "'";
    bool escaping = false;  // inside a $'...' run of escapes
    const auto plain = [&](std::string_view bytes) {
        if (escaping) {
            out += "''";
            escaping = false;
        }
        out.append(bytes);
    };
    const auto escaped = [&](unsigned char c) {
        if (!escaping) {
            out += "'$'";
            escaping = true;
        }
        appendEscape(out, c);
    };
    for (std::size_t at = 0; at < name.size(); ++at) {
        const auto c = static_cast<unsigned char>(name[at]);
        if (c >= 0x80) {
            const std::size_t length = printableCharacter(name, at);
            if (length == 0) {
                escaped(c);
                continue;
            }
            plain(name.substr(at, length));
            at += length - 1;
        } else if (isControl(c)) {
            escaped(c);
        } else if (c == '\'') {
            out += "'\\''";
            escaping = false;
        } else {
            plain(name.substr(at, 1));
        }
    }
    out += '\'';
    return out;
}

std::string quoted(std::string_view text) {
    if (text.find('\'') != std::string_view::npos && plainInDoubleQuotes(text)) {
        return "\"" + std::string(text) + "\"";
    }
    return singleQuoted(text);
}

}  // namespace

std::string quotedName(std::string_view name) {
    return needsQuotes(name) ? quoted(name) : std::string(name);
}

std::string quotedText(std::string_view text) {
    return quoted(text);
}

}  // namespace karvelo
