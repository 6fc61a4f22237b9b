// Exit statuses of the command-line forms.
#pragma once

namespace karvelo {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// Ended by Ctrl-C (128 + SIGINT): the program then ends by that signal.
inline constexpr int kExitInterrupted = 130;

}  // namespace karvelo
