// Names and texts quoted for a message on a terminal, as GNU tools quote
// them, so that no byte of a name can act on the terminal: the command-line
// forms' failure lines and the command interpreter's messages alike.
#pragma once

#include <string>
#include <string_view>

namespace karvelo {

// `name` as GNU tools show a file name in a message (ls's shell-escape
// style): as it is when a shell would take it so and it holds nothing the
// terminal would act on; otherwise in single quotes, with a single quote
// written '\'' and each control character, and each byte that is no
// printable UTF-8 character, outside the quotes as $'\n' or $'\033'. A name
// with a single quote and nothing else that needs quoting is put in double
// quotes instead. The empty name is ''.
std::string quotedName(std::string_view name);

// The same, but always in quotes: the words of a usage error.
std::string quotedText(std::string_view text);

}  // namespace karvelo
