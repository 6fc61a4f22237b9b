/*
 * Drives the line editor's functions directly, with no screen or terminal. applyKey and
 * putCharacters take a line state and return an edit: the new state, plus a change record that
 * says from where the line must be redrawn, how many cells it lost, and whether a bell, an end of
 * line, a break or a toggle is due. The key table pairs states before and after with that record;
 * further tests cover the 255 character limit and the mapping from input bytes to keys. The small
 * helpers at the top keep the expected values short enough to fit in table rows.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace karvelo {
namespace {

// The second member is 0 because these actions carry no character; keys that do carry one are made
// with typed().
constexpr Key key(KeyAction action) {
    return {action, 0};
}

// Expected change for a line that must be redrawn from position `from` and is `lost` characters
// shorter than before. Erasing "abcde" from position 2 leaves "ab", so that row expects redraw(2,
// 3). Rows that write {1, 1} or {3} instead depend on firstChanged and lost being the first two
// members, in that order.
LineChange redraw(int from, int lost = 0) {
    LineChange change;
    change.firstChanged = from;
    change.lost = lost;
    return change;
}

// Takes a pointer to member so that one helper serves every flag of the change. The other fields
// keep their defaults, so a row using it also requires that nothing is redrawn.
LineChange with(bool LineChange::*flag) {
    LineChange change;
    change.*flag = true;
    return change;
}

// One row: applying `key` to `before` must give both `after` and `change`. The state is written as
// line, position, insert mode. An empty {} for the change means that no redraw, bell or other
// signal is expected, as when the cursor just moves.
struct KeyCase {
    const char* name;
    LineState before;
    Key key;
    LineState after;
    LineChange change;
};

// Each key of the line editor's key table applied to a small line.
const KeyCase kKeyCases[] = {
    {"overwrite replaces", {"abc", 1, false}, typed('X'), {"aXc", 2, false}, redraw(1)},
    {"overwrite lengthens at end", {"abc", 3, false}, typed('d'), {"abcd", 4, false}, redraw(3)},
    {"insert inserts", {"abc", 1, true}, typed('X'), {"aXbc", 2, true}, redraw(1)},
    {"control character typed", {"", 0, false}, typed(1), {"\x01", 1, false}, redraw(0)},
    {"enter finishes, stays put",
     {"abc", 1, true},
     key(KeyAction::Enter),
     {"abc", 1, false},
     with(&LineChange::finished)},
    {"backspace deletes before",
     {"abc", 2, true},
     key(KeyAction::Backspace),
     {"ac", 1, true},
     {1, 1}},
    {"backspace at 0 deletes at position",
     {"abc", 0, false},
     key(KeyAction::Backspace),
     {"bc", 0, false},
     redraw(0, 1)},
    {"backspace on empty line", {"", 0, false}, key(KeyAction::Backspace), {"", 0, false}, {}},
    {"del deletes at position",
     {"abc", 1, false},
     key(KeyAction::Delete),
     {"ac", 1, false},
     {1, 1}},
    {"del at end", {"abc", 3, true}, key(KeyAction::Delete), {"abc", 3, true}, {}},
    {"tab to next stop", {"abc", 3, false}, key(KeyAction::Tab), {"abc     ", 8, false}, redraw(3)},
    {"tab at a stop puts eight",
     {"", 0, false},
     key(KeyAction::Tab),
     {"        ", 8, false},
     redraw(0)},
    {"tab inserts in insert mode",
     {"abcdefghij", 9, true},
     key(KeyAction::Tab),
     {"abcdefghi       j", 16, true},
     redraw(9)},
    {"ins switches on", {"abc", 1, false}, key(KeyAction::Insert), {"abc", 1, true}, {}},
    {"ins switches off", {"abc", 1, true}, key(KeyAction::Insert), {"abc", 1, false}, {}},
    {"left", {"abc", 2, true}, key(KeyAction::Left), {"abc", 1, false}, {}},
    {"left at 0", {"abc", 0, false}, key(KeyAction::Left), {"abc", 0, false}, {}},
    {"right", {"abc", 1, true}, key(KeyAction::Right), {"abc", 2, false}, {}},
    {"right at end puts a blank", {"abc", 3, true}, key(KeyAction::Right), {"abc ", 4, false}, {3}},
    {"home", {"abc", 2, true}, key(KeyAction::Home), {"abc", 0, false}, {}},
    {"end", {"abc", 1, true}, key(KeyAction::End), {"abc", 3, false}, {}},
    {"word left from inside word",
     {"ab cd", 4, false},
     key(KeyAction::WordLeft),
     {"ab cd", 3, false},
     {}},
    {"word left skips non-word",
     {"ab..;cd", 5, true},
     key(KeyAction::WordLeft),
     {"ab..;cd", 0, false},
     {}},
    {"word left stops at 0", {"  ", 2, false}, key(KeyAction::WordLeft), {"  ", 0, false}, {}},
    {"word right", {"ab, cd", 1, true}, key(KeyAction::WordRight), {"ab, cd", 4, false}, {}},
    {"word right stops at end",
     {"ab..", 0, false},
     key(KeyAction::WordRight),
     {"ab..", 4, false},
     {}},
    {"word right: digits and letters",
     {"a9Z_b", 0, false},
     key(KeyAction::WordRight),
     {"a9Z_b", 4, false},
     {}},
    {"erase to end",
     {"abcde", 2, true},
     key(KeyAction::EraseToEnd),
     {"ab", 2, false},
     redraw(2, 3)},
    {"erase to end at end", {"ab", 2, false}, key(KeyAction::EraseToEnd), {"ab", 2, false}, {}},
    {"erase line", {"abc", 2, true}, key(KeyAction::EraseLine), {"", 0, false}, redraw(0, 3)},
    {"ctrl-j does nothing but ends insert",
     {"abc", 1, true},
     key(KeyAction::Nothing),
     {"abc", 1, false},
     {}},
    {"ctrl-t",
     {"abc", 1, true},
     key(KeyAction::FunctionKeyLine),
     {"abc", 1, true},
     with(&LineChange::toggleFunctionKeyLine)},
    {"break moves to end",
     {"abc", 1, true},
     key(KeyAction::Break),
     {"abc", 3, true},
     with(&LineChange::breakRequested)},
    {"bell", {"abc", 1, true}, key(KeyAction::Bell), {"abc", 1, true}, with(&LineChange::bell)},
    // Up, Down and the page keys only sound the bell, and keep insert mode.
    {"up", {"abc", 1, true}, key(KeyAction::Up), {"abc", 1, true}, with(&LineChange::bell)},
    {"down", {"abc", 1, true}, key(KeyAction::Down), {"abc", 1, true}, with(&LineChange::bell)},
    {"page up",
     {"abc", 1, true},
     key(KeyAction::PageUp),
     {"abc", 1, true},
     with(&LineChange::bell)},
    {"page down",
     {"abc", 1, true},
     key(KeyAction::PageDown),
     {"abc", 1, true},
     with(&LineChange::bell)},
    {"silent", {"abc", 1, true}, key(KeyAction::Silent), {"abc", 1, true}, {}},
};

// Fields are compared one by one so that a failure points at the one that differs, and the trace
// adds the row's name. A field added to the state or the change is not covered here until it gets
// its own comparison.
TEST(LineEditor, EachKeyOfTheTable) {
    for (const KeyCase& row : kKeyCases) {
        SCOPED_TRACE(row.name);
        const LineEdit edit = applyKey(row.before, row.key);
        EXPECT_EQ(edit.state.line, row.after.line);
        EXPECT_EQ(edit.state.position, row.after.position);
        EXPECT_EQ(edit.state.insertMode, row.after.insertMode);
        EXPECT_EQ(edit.change.firstChanged, row.change.firstChanged);
        EXPECT_EQ(edit.change.lost, row.change.lost);
        EXPECT_EQ(edit.change.bell, row.change.bell);
        EXPECT_EQ(edit.change.finished, row.change.finished);
        EXPECT_EQ(edit.change.breakRequested, row.change.breakRequested);
        EXPECT_EQ(edit.change.toggleFunctionKeyLine, row.change.toggleFunctionKeyLine);
    }
}

// From position 2, X and Y replace c and d, and Z lengthens the line to five characters. The batch
// counts as one edit, so the redraw starts where its first character went.
TEST(LineEditor, BatchOverwritesAndReachesPastTheEnd) {
    const LineEdit edit = putCharacters({"abcd", 2, false}, "XYZ");
    EXPECT_EQ(edit.state.line, "abXYZ");
    EXPECT_EQ(edit.state.position, 5);
    EXPECT_EQ(edit.change.firstChanged, 2);
    EXPECT_FALSE(edit.change.bell);
}

// When overwriting, the resulting length is the larger of the old length and position + batch;
// when inserting, it is length + batch. An edit is refused if that result exceeds 255.
TEST(LineEditor, LineHoldsAtMost255Characters) {
    struct Row {
        const char* name;
        int length;
        int position;
        bool insert;
        int batch;
        bool refused;
    };
    // The limit is met from both sides: 250 + 5 = 255 is accepted and 250 + 6 is not. Overwriting
    // 16 characters at 240 would end at 256 and is refused although the line is already full,
    // while the same batch at 0 adds nothing to the length.
    const Row rows[] = {
        {"overwrite up to 255", 250, 250, false, 5, false},
        {"overwrite past 255", 250, 250, false, 6, true},
        {"overwrite inside the line", 255, 0, false, 16, false},
        {"overwrite from 240 with 16", 255, 240, false, 16, true},
        {"insert into a full line", 255, 0, true, 1, true},
        {"insert up to 255", 239, 3, true, 16, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LineState before{std::string(static_cast<std::size_t>(row.length), 'a'), row.position,
                               row.insert};
        const LineEdit edit =
            putCharacters(before, std::string(static_cast<std::size_t>(row.batch), 'b'));
        EXPECT_EQ(edit.change.bell, row.refused);
        // A refusal leaves the whole state as it was; no part of the batch goes in, and nothing is
        // to be redrawn.
        if (row.refused) {
            EXPECT_EQ(edit.state, before);
            EXPECT_FALSE(edit.change.firstChanged);
        } else {
            EXPECT_LE(edit.state.line.size(), 255u);
            EXPECT_EQ(edit.state.position, row.position + row.batch);
        }
    }
}

// At position 255 both keys would have to add blanks: Tab needs one to reach the stop at 256, and
// Right puts one when it stands at the end. Neither may lengthen the line, so they ring the bell
// and stay.
TEST(LineEditor, TabAndRightRefusedOnAFullLine) {
    const LineState full{std::string(255, 'a'), 255, false};
    for (const KeyAction action : {KeyAction::Tab, KeyAction::Right}) {
        const LineEdit edit = applyKey(full, key(action));
        EXPECT_TRUE(edit.change.bell);
        EXPECT_EQ(edit.state.line.size(), 255u);
        EXPECT_EQ(edit.state.position, 255);
    }
}

// Bytes 10 and 13 both map to Enter here, one byte at a time. Treating CR LF as a single line end
// is therefore left to the caller.
TEST(LineEditor, RedirectedInputBytes) {
    struct Row {
        // An int, so that the trace prints the byte as a number and not as a character.
        int byte;
        Key key;
    };
    const Row rows[] = {
        {0, typed(254)},
        {1, typed(1)},
        {2, key(KeyAction::WordLeft)},
        {3, key(KeyAction::Break)},
        {4, typed(4)},
        {5, key(KeyAction::EraseToEnd)},
        {6, key(KeyAction::WordRight)},
        {7, key(KeyAction::Bell)},
        {8, key(KeyAction::Backspace)},
        {9, key(KeyAction::Tab)},
        {10, key(KeyAction::Enter)},  // this host's line end
        {11, key(KeyAction::Home)},
        {12, key(KeyAction::Bell)},
        {13, key(KeyAction::Enter)},
        {14, key(KeyAction::End)},
        {15, typed(15)},
        {16, typed(16)},
        {17, typed(17)},
        {18, key(KeyAction::Insert)},
        {19, typed(19)},
        {20, key(KeyAction::FunctionKeyLine)},
        {21, key(KeyAction::EraseLine)},
        {22, typed(22)},
        {26, typed(26)},
        {27, key(KeyAction::EraseLine)},
        {28, key(KeyAction::Right)},
        {29, key(KeyAction::Left)},
        {30, key(KeyAction::Bell)},
        {31, key(KeyAction::Bell)},
        {32, typed(32)},
        {127, typed(127)},
        {253, typed(253)},
        {255, typed(255)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.byte);
        EXPECT_EQ(keyForInputByte(static_cast<unsigned char>(row.byte)), row.key);
    }
}

}  // namespace
}  // namespace karvelo
