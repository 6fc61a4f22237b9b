// The built karvelo run as a script runs it, in a scratch folder that holds
// the template board out.brd: the dialogue with its answers piped in, and
// the command-line form with standard error kept apart. COMSPEC is unset
// unless the run sets it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace karvelo::testing {

// Another user can run the built programs only where every folder above
// them lets it.
inline bool otherUserCanRun() {
    ProgramRun probe;
    probe.arguments = {KARVELO_BINARY, "--version"};
    probe.asOtherUser = true;
    return runProgram(probe).exitStatus == 0;
}

class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("out.brd"));
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
    }

    ProgramResult convert(const std::string& answers, ProgramRun run = {}) {
        run.arguments = {KARVELO_BINARY};
        run.input = answers;
        return start(std::move(run));
    }

    ProgramResult convertNamed(const std::vector<std::string>& arguments, ProgramRun run = {}) {
        run.arguments = {KARVELO_BINARY};
        run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
        run.separateErrors = true;
        return start(std::move(run));
    }

    ProgramResult start(ProgramRun run) {
        if (run.folder.empty()) run.folder = dir_.path().string();
        if (std::ranges::none_of(run.setEnvironment,
                                 [](const auto& set) { return set.first == "COMSPEC"; })) {
            run.unsetEnvironment.push_back("COMSPEC");
        }
        return runProgram(run);
    }

    // No temporary of the command-line form (.karvelo-XXXXXX) is left in
    // `folder`.
    void expectNoTemporary(const std::filesystem::path& folder) {
        for (const std::string& name : fileNames(folder)) {
            EXPECT_FALSE(name.starts_with(".karvelo-")) << name;
        }
    }
    void expectNoTemporary() { expectNoTemporary(dir_.path()); }

    // Whether `program` is making a new board in the folder: under a
    // temporary name there, or with no name.
    bool makingNewBoard(pid_t program) {
        return testing::holdsUnnamedFile(program, dir_.path()) ||
               std::ranges::any_of(fileNames(dir_.path()), [](const std::string& name) {
                   return name.starts_with(".karvelo-");
               });
    }

    TempDir dir_;
};

}  // namespace karvelo::testing
