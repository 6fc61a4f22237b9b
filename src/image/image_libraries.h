// FreeType (the glyphs) and libspng (the PNG), opened when an image is to be
// made rather than linked into the program: every conversion starts the
// program, and loading the two libraries with those they bring (libpng,
// zlib, brotli) at each start made a conversion of a real picture 0.4 ms
// (7%) slower, for a feature that most runs never use.
//
// The calls are typed from the libraries' own headers, so that the compiler
// checks every use as it would a linked call.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace karvelo {

struct ImageLibraryCalls;

// The opened libraries, open until the program ends; copies share them.
class ImageLibraries {
public:
    explicit ImageLibraries(std::shared_ptr<const ImageLibraryCalls> calls)
        : calls_(std::move(calls)) {}
    const ImageLibraryCalls& calls() const { return *calls_; }

private:
    std::shared_ptr<const ImageLibraryCalls> calls_;
};

struct OpenedLibraries {
    std::optional<ImageLibraries> libraries;
    // When they cannot be opened: what is missing, and the Debian package
    // that brings it.
    std::string problem;
};

// Opens libfreetype.so.6 and libspng.so.0 (the sonames of Debian's
// libfreetype6 and libspng0) and finds every call used.
OpenedLibraries openImageLibraries();

}  // namespace karvelo
