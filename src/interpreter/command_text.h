// The command text of karvelo-command: one internal command, TYPE or COPY,
// with its file names and an optional output redirection.
//
//   TYPE name [>target]
//   COPY source destination [>target]
//
// The keyword is matched without regard to case. A name is either bare (a run
// of characters up to a blank) or in double quotes, where a double quote
// inside the name is written twice; inside quotes every character is part of
// the name. The redirection `>target` (blanks allowed after `>`) may stand
// anywhere after the keyword; a target of NUL, in any case, is the null
// device, as on DOS. Blanks are spaces and tabs.
//
// Outside quotes, `<`, `|` and a second `>` are not understood (this
// interpreter has no input redirection, pipes or appending) and make the text
// a syntax error, so that no such character in a bare name is silently taken
// for something else. Parsing only looks at the text; it touches no file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo {

enum class Builtin : std::uint8_t {
    None,  // the text holds no command at all (empty or blanks only)
    Type,
    Copy,
};

enum class OutputTarget : std::uint8_t {
    Console,  // standard output as inherited
    Null,     // discarded (`>NUL`)
    File,     // a file, created or truncated (`>name`)
};

enum class ParseError : std::uint8_t {
    None,
    BadCommand,         // the first word is no command of ours
    SyntaxError,        // an unclosed quote, `<`, `|`, `>>`, `>` without a target, ...
    MissingParameter,   // fewer names than the command takes
    TooManyParameters,  // more names than the command takes
};

struct CommandLine {
    Builtin builtin = Builtin::None;
    std::vector<std::string> names;  // TYPE: one; COPY: source, destination
    OutputTarget output = OutputTarget::Console;
    std::string outputName;  // for OutputTarget::File
};

struct ParsedCommand {
    ParseError error = ParseError::None;
    CommandLine command;  // meaningful when error is ParseError::None
};

// Most names any command takes; parsing stops at the first name beyond it.
inline constexpr std::size_t kMaxNames = 2;

ParsedCommand parseCommandText(std::string_view text);

// The message line for a parse error (without the line end).
std::string_view parseErrorMessage(ParseError error);

}  // namespace karvelo
