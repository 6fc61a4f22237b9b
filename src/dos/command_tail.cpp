/*
 * Composes command texts and packs them for the interpreter. commandArguments builds the DOS tail
 * first and cuts the text back out of it, so the length limit is enforced in commandTail alone.
 */
#include "dos/command_tail.h"

#include "runtime/run_error.h"

namespace karvelo {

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
    if (commandText.size() > kMaxCommandText) raiseError(code::kIllegalFunctionCall);
    std::string tail;
    if (commandText.empty()) {
        tail += '\0';
    } else {
        // The count covers "/C " and the text but not the carriage return: "dir" gives 6, and the
        // longest text, 124, gives 127, which still fits a signed char.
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
