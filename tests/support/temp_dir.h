// A scratch folder for a test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::string& path, std::string_view text);
// A whole file as text; "(missing)" when there is no such file.
std::string readText(const std::string& path);
// A whole file as text; empty when there is no such file.
std::string fileText(const std::string& path);
// Waits until the file exists and holds something (a program under test
// writing its status, say); false after `milliseconds`.
bool waitForFile(const std::string& path, int milliseconds = 10000);
// The names of the entries of a folder.
std::set<std::string> fileNames(const std::filesystem::path& folder);
// Whether the file system of `folder` makes files with no name (those that
// the Linux forms make their new files as, where they can).
bool makesUnnamedFiles(const std::filesystem::path& folder);
// Whether process `pid` holds open a file with no name made in `folder`.
bool holdsUnnamedFile(int pid, const std::filesystem::path& folder);

// The pictures of the shared ANSI-art corpus, sorted by name; none when the
// corpus is absent.
std::vector<std::filesystem::path> corpusPictures();

// Makes the calling thread's process change folder for the lifetime of the
// object.
class ChangeDirectory {
public:
    explicit ChangeDirectory(const std::filesystem::path& to);
    ~ChangeDirectory();

private:
    std::filesystem::path previous_;
};

}  // namespace karvelo::testing
