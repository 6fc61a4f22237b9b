/*
 * Loads FreeType and libspng at run time and fills a table of function pointers with the calls
 * used from them. openImageLibraries passes one `problem` string through every step: once it is
 * set, later lookups do nothing, so the message names the first thing that was missing. The table
 * is handed out, wrapped in ImageLibraries, only when every lookup succeeded.
 */
#include "image/image_libraries.h"

#include <dlfcn.h>

#include "image/image_library_calls.h"

namespace karvelo {

namespace {

// A library's file name for the loader, and the package named in messages when it or one of its
// calls is missing.
struct Library {
    const char* soname;
    const char* package;
};
constexpr Library kFreeType{"libfreetype.so.6", "libfreetype6"};
constexpr Library kSpng{"libspng.so.0", "libspng0"};

std::string missing(const Library& library, const std::string& what) {
    return what + " (it comes with the " + library.package + " package)";
}

// A library is bound lazily (a call is looked up when first made) and never
// closed: the program ends soon after its image, and unloading would only
// add to that end.
void* open(const Library& library, std::string& problem) {
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so its calls are reached
    // through this handle.
    void* handle = ::dlopen(library.soname, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        // The text belongs to the loader and a later call may overwrite it, so it is copied into
        // `problem` at once.
        const char* reason = ::dlerror();
        problem = missing(library, reason != nullptr ? reason : library.soname);
    }
    return handle;
}

// Call is deduced from the table's member, so the cast takes its type from there and the lookup
// depends on the name alone: a name paired with the wrong member would still compile.
template <typename Call>
void find(void* handle, const Library& library, const char* name, Call& call,
          std::string& problem) {
    // Keeps the first problem from being overwritten and makes it enough to check once after all
    // the lookups.
    if (!problem.empty()) return;
    // dlsym gives an object pointer; POSIX lets it stand for a function.
    call = reinterpret_cast<Call>(::dlsym(handle, name));
    if (call == nullptr)
        problem = missing(library, std::string(library.soname) + " has no " + name);
}

}  // namespace

OpenedLibraries openImageLibraries() {
    auto calls = std::make_shared<ImageLibraryCalls>();
    std::string problem;
    calls->freeType = open(kFreeType, problem);
    // libspng is not tried once FreeType has failed, so a user lacking both is told of FreeType
    // first.
    if (problem.empty()) calls->spng = open(kSpng, problem);
    if (!problem.empty()) return {std::nullopt, problem};

    // A further call from either library needs a member in the table and a line here with its
    // exact exported name, as the compiler cannot check the string.
    void* const ft = calls->freeType;
    find(ft, kFreeType, "FT_Init_FreeType", calls->initFreeType, problem);
    find(ft, kFreeType, "FT_Done_FreeType", calls->doneFreeType, problem);
    find(ft, kFreeType, "FT_New_Memory_Face", calls->newMemoryFace, problem);
    find(ft, kFreeType, "FT_Done_Face", calls->doneFace, problem);
    find(ft, kFreeType, "FT_Select_Charmap", calls->selectCharmap, problem);
    find(ft, kFreeType, "FT_Set_Pixel_Sizes", calls->setPixelSizes, problem);
    find(ft, kFreeType, "FT_Get_Char_Index", calls->charIndex, problem);
    find(ft, kFreeType, "FT_Load_Glyph", calls->loadGlyph, problem);
    void* const png = calls->spng;
    find(png, kSpng, "spng_ctx_new", calls->newContext, problem);
    find(png, kSpng, "spng_ctx_free", calls->freeContext, problem);
    find(png, kSpng, "spng_set_png_stream", calls->setStream, problem);
    find(png, kSpng, "spng_set_ihdr", calls->setHeader, problem);
    find(png, kSpng, "spng_set_plte", calls->setPalette, problem);
    find(png, kSpng, "spng_set_option", calls->setOption, problem);
    find(png, kSpng, "spng_encode_image", calls->encodeImage, problem);
    find(png, kSpng, "spng_encode_row", calls->encodeRow, problem);
    find(png, kSpng, "spng_strerror", calls->errorText, problem);
    // Must come before the table is handed out: after a failed lookup that pointer is null, and
    // the later ones were not looked up.
    if (!problem.empty()) return {std::nullopt, problem};
    // From here the table is shared as const, so copies of ImageLibraries use the same pointers
    // and cannot change them.
    return {ImageLibraries(std::move(calls)), {}};
}

}  // namespace karvelo
