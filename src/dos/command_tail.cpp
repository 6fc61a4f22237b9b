#include "dos/command_tail.h"

#include "runtime/run_error.h"

namespace karvelo {

namespace {

// The length of the UTF-8 character that starts at `at`, 0 when the bytes
// there are none (a stray byte, a cut or overlong sequence).
std::size_t utf8Character(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    }
    // The shortest form only: E0 and F0 need a second byte of A0 and 90 on.
    if ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xF0 && byte(at + 1) < 0x90)) return 0;
    return length;
}

}  // namespace

std::size_t commandTextLength(std::string_view commandText) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < commandText.size(); ++characters) {
        const std::size_t length =
            static_cast<unsigned char>(commandText[at]) < 0x80 ? 1 : utf8Character(commandText, at);
        at += length == 0 ? 1 : length;
    }
    return characters;
}

std::string joinTexts(std::string_view first, std::string_view second) {
    if (first.size() + second.size() > kMaxTextLength) raiseError(code::kIllegalFunctionCall);
    std::string joined;
    joined.reserve(first.size() + second.size());
    joined.append(first);
    joined.append(second);
    return joined;
}

std::string quoteArgument(std::string_view name) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '"';
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return quoted;
}

std::string commandTail(std::string_view commandText) {
    if (commandTextLength(commandText) > kMaxCommandText) raiseError(code::kIllegalFunctionCall);
    std::string tail;
    if (commandText.empty()) {
        tail += '\0';
    } else {
        tail += static_cast<char>(3 + commandText.size());
        tail += "/C ";
        tail.append(commandText);
    }
    tail += '\r';
    return tail;
}

std::vector<std::string> commandArguments(std::string_view commandText) {
    if (commandText.find('\0') != std::string_view::npos) raiseError(code::kIllegalFunctionCall);
    const std::string tail = commandTail(commandText);
    // An empty text has a two-byte tail, on which the substr(4) below would throw.
    if (commandText.empty()) return {};
    // Bytes 1-3 of the tail are "/C ", the text runs to the carriage return.
    return {"/C", tail.substr(4, tail.size() - 5)};
}

}  // namespace karvelo
