// SAUCE records made for tests, as art tools write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace karvelo::testing {

struct MadeSauce {
    std::string signature = "SAUCE00";
    std::string title = "Castle";
    std::string author = "Artist";
    std::string group = "";
    std::string date = "19960412";
    std::uint8_t dataType = 1;  // character data
    std::uint16_t columns = 80;
    std::uint8_t flags = 1;
    std::uint8_t commentLines = 0;
};

// The 128 bytes of a record: texts padded with blanks (the author with
// zeros), file type 1 (ANSi), file size 1234h, TInfo2 25, font "IBM VGA".
std::vector<std::uint8_t> sauceRecord(const MadeSauce& made);

// A comment block: "COMNT", then each line padded with blanks to 64 bytes.
std::vector<std::uint8_t> sauceComments(const std::vector<std::string>& lines);

// `picture`, then, with `endOfFileByte`, a 1Ah, then `comments` (if any) in
// a block and a record of `made` that counts them.
std::vector<std::uint8_t> withSauce(const std::string& picture, MadeSauce made, bool endOfFileByte,
                                    const std::vector<std::string>& comments = {});

}  // namespace karvelo::testing
