/*
 * Turns a command text into a ParsedCommand in one pass from left to right, without backtracking.
 * A Scanner holds the position: parseCommandText takes the keyword from it, then loops over names
 * and the redirection in whatever order they come. Names are only counted against the command once
 * the text is used up, so a syntax error met on the way is reported ahead of a missing name. Names
 * are copied into strings, so the result does not depend on the text staying alive.
 */
#include "interpreter/command_text.h"

#include <optional>

namespace karvelo {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Characters that end a bare word.
bool endsWord(char c) {
    return isBlank(c) || c == '>' || c == '<' || c == '|' || c == '"';
}

// `upper` must already be in capitals, since only `text` is folded. Only ASCII letters are folded,
// whatever the locale.
bool equalsIgnoringCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

// A cursor over the text. peek() does not check the end, so callers test atEnd() first.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void skip() { ++pos_; }
    void skipBlanks() {
        while (!atEnd() && isBlank(peek())) ++pos_;
    }

    // May return an empty view, when the cursor is at the end or on a character that ends a word.
    // The view points into the scanned text.
    std::string_view word() {
        const std::size_t start = pos_;
        while (!atEnd() && !endsWord(peek())) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // One name, bare or quoted; nothing when the text holds none here or the
    // name is malformed (an unclosed quote, a quote inside a bare name, a
    // closing quote not followed by a blank, `>` or the end).
    std::optional<std::string> name() {
        if (atEnd()) return std::nullopt;
        if (peek() != '"') {
            const std::string_view bare = word();
            // A bare name stops at `>`, `<` or `|` without failing: in `a>b` this returns `a` and
            // leaves `>` to the caller's loop.
            if (bare.empty() || (!atEnd() && peek() == '"')) return std::nullopt;
            return std::string(bare);
        }
        skip();
        std::string quoted;
        for (;;) {
            if (atEnd()) return std::nullopt;
            const char c = peek();
            skip();
            if (c != '"') {
                quoted += c;
                continue;
            }
            // Two double quotes in a row stand for one: `"a""b"` gives a"b. A lone one closes the
            // name.
            if (!atEnd() && peek() == '"') {
                quoted += '"';
                skip();
                continue;
            }
            break;
        }
        if (!atEnd() && !isBlank(peek()) && peek() != '>') return std::nullopt;
        return quoted;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Drops whatever was gathered so far, so an error comes with an empty command.
ParsedCommand failed(ParseError error) {
    return {error, {}};
}

}  // namespace

ParsedCommand parseCommandText(std::string_view text) {
    Scanner scan(text);
    ParsedCommand parsed;
    CommandLine& command = parsed.command;

    scan.skipBlanks();
    // Blank text is no error: the builtin stays None, which runCommandText takes as success.
    if (scan.atEnd()) return parsed;
    const std::string_view keyword = scan.word();
    if (equalsIgnoringCase(keyword, "TYPE")) {
        command.builtin = Builtin::Type;
    } else if (equalsIgnoringCase(keyword, "COPY")) {
        command.builtin = Builtin::Copy;
    } else if (keyword.empty()) {
        return failed(ParseError::SyntaxError);
    } else {
        return failed(ParseError::BadCommand);
    }

    bool redirected = false;
    for (;;) {
        scan.skipBlanks();
        if (scan.atEnd()) break;
        const char c = scan.peek();
        if (c == '<' || c == '|') return failed(ParseError::SyntaxError);
        if (c == '>') {
            scan.skip();
            // The atEnd() test must precede peek(). A `>` directly after the first is refused
            // here; in `> >x` it is name() that refuses it.
            if (redirected || scan.atEnd() || scan.peek() == '>') {
                return failed(ParseError::SyntaxError);
            }
            scan.skipBlanks();
            std::optional<std::string> target = scan.name();
            if (!target) return failed(ParseError::SyntaxError);
            redirected = true;
            if (equalsIgnoringCase(*target, "NUL")) {
                command.output = OutputTarget::Null;
            } else {
                command.output = OutputTarget::File;
                command.outputName = std::move(*target);
            }
            continue;
        }
        std::optional<std::string> name = scan.name();
        if (!name) return failed(ParseError::SyntaxError);
        // Stops at a third name; a second name for TYPE gets past this and is caught by the count
        // after the loop.
        if (command.names.size() == kMaxNames) return failed(ParseError::TooManyParameters);
        command.names.push_back(std::move(*name));
    }

    const std::size_t wanted = command.builtin == Builtin::Type ? 1 : 2;
    if (command.names.size() < wanted) return failed(ParseError::MissingParameter);
    if (command.names.size() > wanted) return failed(ParseError::TooManyParameters);
    return parsed;
}

std::string_view parseErrorMessage(ParseError error) {
    switch (error) {
        case ParseError::None: return {};
        case ParseError::BadCommand: return "Bad command or file name";
        case ParseError::SyntaxError: return "Syntax error";
        case ParseError::MissingParameter: return "Required parameter missing";
        case ParseError::TooManyParameters: return "Too many parameters";
    }
    // Reached only by a value that is none of the enumerators.
    return "Syntax error";
}

}  // namespace karvelo
