// The calls of FreeType and libspng that the image layer makes, found in the
// libraries opened by openImageLibraries. For the image layer's own files.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <spng.h>

#include "image/image_libraries.h"

namespace karvelo {

struct ImageLibraryCalls {
    decltype(&FT_Init_FreeType) initFreeType = nullptr;
    decltype(&FT_Done_FreeType) doneFreeType = nullptr;
    decltype(&FT_New_Memory_Face) newMemoryFace = nullptr;
    decltype(&FT_Done_Face) doneFace = nullptr;
    decltype(&FT_Select_Charmap) selectCharmap = nullptr;
    decltype(&FT_Set_Pixel_Sizes) setPixelSizes = nullptr;
    decltype(&FT_Get_Char_Index) charIndex = nullptr;
    decltype(&FT_Load_Glyph) loadGlyph = nullptr;

    decltype(&spng_ctx_new) newContext = nullptr;
    decltype(&spng_ctx_free) freeContext = nullptr;
    decltype(&spng_set_png_stream) setStream = nullptr;
    decltype(&spng_set_ihdr) setHeader = nullptr;
    decltype(&spng_set_plte) setPalette = nullptr;
    decltype(&spng_set_option) setOption = nullptr;
    decltype(&spng_encode_image) encodeImage = nullptr;
    decltype(&spng_encode_row) encodeRow = nullptr;
    decltype(&spng_strerror) errorText = nullptr;

    void* freeType = nullptr;  // the libraries' handles
    void* spng = nullptr;
};

}  // namespace karvelo
