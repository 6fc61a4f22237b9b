// The control codes of the PC console: the bytes below 20h that the console
// driver, the kernel's cooked write and the program's own output act on.
#pragma once

#include <cstdint>

namespace karvelo {

inline constexpr std::uint8_t kBell = 0x07;
inline constexpr std::uint8_t kBackspace = 0x08;
inline constexpr std::uint8_t kTab = 0x09;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kCtrlZ = 0x1A;  // the end of a text
inline constexpr std::uint8_t kEscape = 0x1B;

}  // namespace karvelo
