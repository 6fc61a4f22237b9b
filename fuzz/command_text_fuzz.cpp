// The command text parsing of karvelo-command on arbitrary bytes. Besides not
// crashing, every text that parses must parse again to the same command when
// its names are written back in quotes, the form the converter sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "interpreter/command_text.h"

namespace {

// Doubles each quote inside the name so that it can't end the quoted form early: a"b becomes
// "a""b", and an empty name becomes a bare pair of quotes.
std::string quoted(std::string_view name) {
    std::string text = "\"";
    for (const char c : name) {
        text += c;
        if (c == '"') text += '"';
    }
    return text + "\"";
}

// Aborts in every build, where an assert would vanish under NDEBUG; the fuzzer records the abort
// as a crash.
void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const karvelo::ParsedCommand parsed = karvelo::parseCommandText(text);
    // A rejected text has no command to write back, so the run ends once its error is known to
    // have a message.
    if (parsed.error != karvelo::ParseError::None) {
        check(!karvelo::parseErrorMessage(parsed.error).empty());
        return 0;
    }
    const karvelo::CommandLine& command = parsed.command;
    // Parsing may drop bytes but not invent them: "type a" is 6 bytes and holds 1.
    std::size_t held = command.outputName.size();
    for (const std::string& name : command.names) held += name.size();
    check(held <= size);
    switch (command.builtin) {
        // Without a builtin there is no command word to rebuild from, so the round trip is
        // skipped.
        case karvelo::Builtin::None: check(command.names.empty()); return 0;
        case karvelo::Builtin::Type: check(command.names.size() == 1); break;
        case karvelo::Builtin::Copy: check(command.names.size() == 2); break;
    }

    // None has returned above, which leaves two words to choose from. For example, copy a b >c is
    // rebuilt as copy "a" "b">"c".
    std::string again = command.builtin == karvelo::Builtin::Type ? "type" : "copy";
    for (const std::string& name : command.names) again += " " + quoted(name);
    if (command.output == karvelo::OutputTarget::Null) again += " >nul";
    if (command.output == karvelo::OutputTarget::File) again += ">" + quoted(command.outputName);
    const karvelo::ParsedCommand reparsed = karvelo::parseCommandText(again);
    check(reparsed.error == karvelo::ParseError::None);
    check(reparsed.command.builtin == command.builtin);
    check(reparsed.command.names == command.names);
    check(reparsed.command.output == command.output);
    // Compared for every output target, so the name must also match when the output is Null or not
    // redirected.
    check(reparsed.command.outputName == command.outputName);
    return 0;
}
