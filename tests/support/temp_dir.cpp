/*
 * Gives tests a scratch folder, whole-file reads and writes, and ways to watch what a program
 * under test writes or holds open. TempDir and ChangeDirectory tie a folder and the working
 * directory to an object's lifetime: their constructors throw on failure, their destructors
 * swallow errors. The text readers build on readBytes, which yields no bytes for a file that
 * cannot be opened; waitForFile relies on that to poll for a file that does not exist yet.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace karvelo::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "karvelo-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path only
    // after this call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away its own rights to the folder, and without them remove_all could
    // not list or empty it. Folders below it do not get theirs back.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string readText(const std::string& path) {
    std::error_code error;
    // A folder gives "(missing)" too; an empty file gives an empty string.
    if (!std::filesystem::is_regular_file(path, error)) return "(missing)";
    const std::vector<std::uint8_t> bytes = readBytes(path);
    return {bytes.begin(), bytes.end()};
}

std::string fileText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readBytes(path);
    return {bytes.begin(), bytes.end()};
}

bool waitForFile(const std::string& path, int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // The first byte is enough, so the writer may still be part way through. With 0
        // milliseconds the file is not looked at.
        if (!fileText(path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::set<std::string> fileNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool makesUnnamedFiles(const std::filesystem::path& folder) {
    // O_TMPFILE takes the folder as its path, and the file is gone once closed, so the probe
    // leaves nothing behind.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The host shows such a file as the folder's "#INODE (deleted)".
bool holdsUnnamedFile(int pid, const std::filesystem::path& folder) {
    std::error_code error;
    // The links under /proc hold resolved paths, so the folder is resolved too: /tmp/a gives the
    // prefix "/tmp/a/#", which matches "/tmp/a/#123 (deleted)".
    const std::string prefix = (std::filesystem::canonical(folder, error) / "#").string();
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with(prefix) && target.ends_with(" (deleted)")) return true;
    }
    return false;
}

ChangeDirectory::ChangeDirectory(const std::filesystem::path& to)
    : previous_(std::filesystem::current_path()) {
    // `previous_` is already saved; if this throws, the destructor does not run and the folder has
    // not changed.
    std::filesystem::current_path(to);
}

ChangeDirectory::~ChangeDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

std::vector<std::filesystem::path> corpusPictures() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(KARVELO_CORPUS_DIR, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "README.md" && name != "MANIFEST.tsv") {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace karvelo::testing
