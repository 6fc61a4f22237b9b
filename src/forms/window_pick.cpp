/*
 * Keeps the state of the window's choice and changes it one key at a time. press() is the way in:
 * while a row is being typed it hands the key to typing(), otherwise it acts on the key itself.
 * Both change the rows only through moveTo(), which keeps them inside the picture. An empty `top_`
 * stands for the default window, and window(), choice() and options() all derive their answers
 * from it and `left_`.
 */
#include "forms/window_pick.h"

#include <algorithm>

namespace karvelo {

namespace {

// More digits than any picture's row number needs; what is typed past them
// is not taken, so that the number cannot overflow.
constexpr std::size_t kMostDigits = 12;

bool isDigit(std::uint8_t character) {
    return character >= '0' && character <= '9';
}

}  // namespace

WindowPick::WindowPick(std::int64_t height, BoardWindow lastScreen, const PictureChoice& choice)
    : height_(height),
      lastScreen_(lastScreen),
      left_(std::clamp(choice.left, 1, kLastLeftColumn)),
      lineFeedReturns_(choice.lineFeedReturns) {
    if (choice.top) top_ = std::clamp<std::int64_t>(*choice.top, 1, lastTop());
}

std::int64_t WindowPick::lastTop() const {
    // A height of 100 gives 76, whose window covers rows 76 to 100; a picture under 25 rows gives
    // 1.
    return std::max<std::int64_t>(1, height_ - kBoardRows + 1);
}

BoardWindow WindowPick::window() const {
    if (top_) return {*top_, left_, kBoardRows};
    // Only the left column is the user's here; the row and the count of rows come from the last
    // screen, so the window can have fewer than 25.
    return {lastScreen_.top, left_, lastScreen_.rows};
}

PictureChoice WindowPick::choice() const {
    return {top_, left_, lineFeedReturns_};
}

std::string WindowPick::options() const {
    std::string text;
    if (top_) text = "--top " + std::to_string(*top_);
    if (left_ != 1) {
        if (!text.empty()) text += ' ';
        text += "--left " + std::to_string(left_);
    }
    return text;
}

void WindowPick::moveTo(std::int64_t top) {
    // Read before `top_` changes, since window() depends on it. Even a move that ends on the same
    // row sets `top_` and so leaves the default window, but `leansDown_` then keeps its value.
    const std::int64_t from = window().top;
    top_ = std::clamp<std::int64_t>(top, 1, lastTop());
    if (*top_ != from) leansDown_ = *top_ > from;
}

WindowPick::Outcome WindowPick::typing(Key key) {
    // Valid only while `typed_` holds a string, so Enter must read the digits before the reset.
    std::string& digits = *typed_;
    switch (key.action) {
        case KeyAction::Type:
            if (isDigit(key.character) && digits.size() < kMostDigits) {
                digits += static_cast<char>(key.character);
            }
            break;
        case KeyAction::Backspace:
            if (!digits.empty()) digits.pop_back();
            break;
        case KeyAction::Enter:
            // Any number is accepted, as moveTo() clamps it: 0 goes to row 1. With no digits,
            // Enter only ends the typing.
            if (!digits.empty()) moveTo(std::stoll(digits));
            typed_.reset();
            break;
        case KeyAction::EraseLine: typed_.reset(); break;  // Esc
        case KeyAction::Break: return Outcome::Interrupted;
        default: break;
    }
    return Outcome::Going;
}

WindowPick::Outcome WindowPick::press(Key key) {
    // Comes first so that, during typing, Enter goes to the row instead of writing the board, and
    // Esc drops the number instead of quitting.
    if (typed_) return typing(key);
    const std::int64_t top = window().top;
    switch (key.action) {
        case KeyAction::Up: moveTo(top - 1); break;
        case KeyAction::Down: moveTo(top + 1); break;
        case KeyAction::PageUp: moveTo(top - kBoardRows); break;
        case KeyAction::PageDown: moveTo(top + kBoardRows); break;
        case KeyAction::Home: moveTo(1); break;
        case KeyAction::End: moveTo(lastTop()); break;
        case KeyAction::Left: left_ = std::max(left_ - 1, 1); break;
        case KeyAction::Right: left_ = std::min(left_ + 1, kLastLeftColumn); break;
        case KeyAction::Enter: return Outcome::Write;
        case KeyAction::EraseLine: return Outcome::Quit;  // Esc
        case KeyAction::Break: return Outcome::Interrupted;
        case KeyAction::Type:
            if (key.character == 'q' || key.character == 'Q') return Outcome::Quit;
            if (key.character == 'b' || key.character == 'B') board_ = !board_;
            if (key.character == 'm' || key.character == 'M') marks_ = !marks_;
            if (key.character == 'g' || key.character == 'G') typed_.emplace();
            // The digit that starts the typing is also the number's first, while g starts it
            // empty.
            if (isDigit(key.character)) typed_.emplace(1, static_cast<char>(key.character));
            break;
        default: break;
    }
    return Outcome::Going;
}

}  // namespace karvelo
