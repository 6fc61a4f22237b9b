// The rules of a command text on its way to the interpreter: joining texts,
// quoting file names, the DOS command tail and the arguments that carry it.
// Nothing here runs anything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo {

// Longest command text that fits in a command tail.
inline constexpr std::size_t kMaxCommandText = 124;
// Longest text.
inline constexpr std::size_t kMaxTextLength = 32767;

// The length of a command text as the DOS command line held it, one byte of
// code page 437 for each character: a name typed at the keyboard reaches the
// host as UTF-8, one character (two or three bytes) for each byte of code
// page 437 it was typed as. So each UTF-8 character counts one, and so does
// each byte that is no part of one (a name piped in as code page 437 bytes).
std::size_t commandTextLength(std::string_view commandText);

// The first text followed by the second; error code 5 when the result would
// be longer than 32,767 bytes.
std::string joinTexts(std::string_view first, std::string_view second);

// A file name as one argument of a command text: in double quotes, with a
// double quote inside the name written twice.
std::string quoteArgument(std::string_view name);

// The command tail in its DOS form: count, "/C ", the text, carriage return
// (count 0 and the carriage return alone for an empty text). Error code 5
// for a text longer than 124 characters (commandTextLength).
std::string commandTail(std::string_view commandText);

// The interpreter's arguments after its own name: what the command tail
// carries, "/C" and the text as one argument, or nothing for an empty text.
// Error code 5 for a text that cannot be handed over: longer than 124
// characters, or holding a NUL byte, which no argument can carry.
std::vector<std::string> commandArguments(std::string_view commandText);

}  // namespace karvelo
