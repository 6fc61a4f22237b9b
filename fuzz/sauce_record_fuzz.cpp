// The SAUCE record's reading on arbitrary file ends. The input: a byte that
// says how much of the file's start the reader does not hold, then the
// file. Besides not crashing: the picture's bytes are no more than the
// file's, a record leaves its 128 bytes out, each text field is no longer
// than its field and ends in no padding, the comments are those the record
// counts or none, and a reader holding only the last kMostSauceBytes finds
// the same split as one holding the whole file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "console/sauce_record.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkText(const std::string& text, std::size_t field) {
    check(text.size() <= field);
    check(text.empty() || (text.back() != ' ' && text.back() != '\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const karvelo::SauceSplit whole = karvelo::splitSauce(file, file.size());
    check(whole.pictureBytes <= file.size());
    if (whole.record) {
        const karvelo::SauceRecord& record = *whole.record;
        check(whole.pictureBytes + karvelo::kSauceRecordBytes <= file.size());
        checkText(record.title, 35);
        checkText(record.author, 20);
        checkText(record.group, 20);
        checkText(record.date, 8);
        checkText(record.fontName, 22);
        check(record.comments.empty() || record.comments.size() == file[file.size() - 128 + 104]);
        for (const std::string& comment : record.comments) checkText(comment, 64);
    } else {
        check(whole.pictureBytes == file.size());
    }
    // Only the file's last bytes, with a long start the reader never holds.
    const std::size_t unheld = data[0] * std::size_t{4096};
    const std::span<const std::uint8_t> tail =
        file.size() > karvelo::kMostSauceBytes ? file.last(karvelo::kMostSauceBytes) : file;
    const karvelo::SauceSplit end = karvelo::splitSauce(tail, file.size() + unheld);
    check(end.pictureBytes == whole.pictureBytes + unheld);
    check(end.record.has_value() == whole.record.has_value());
    if (end.record) check(end.record->comments == whole.record->comments);
    return 0;
}
