// A scratch folder holding a copy of the template board, removed with its
// contents when the benchmark is done with it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace karvelo::bench {

struct ScratchFolder {
    std::filesystem::path dir;
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "karvelo-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        std::filesystem::copy_file(KARVELO_TEMPLATE, dir / "out.brd");
    }
    ~ScratchFolder() { std::filesystem::remove_all(dir); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace karvelo::bench
