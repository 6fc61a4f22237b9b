// How the program takes the end of a command, and the report and file lists
// that pass between it and the interpreter.
#include "dos/command_outcome.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

namespace karvelo {
namespace {

// Feeds made-up wait statuses, report texts and interrupt flags to commandOutcome and checks the
// end and failure it gives back, with no process started. The two helpers pack an exit status or a
// signal number into the form that waitpid returns. The other tests cover the two text forms by
// themselves: the report line, written and read back, and the comma-separated list of file
// numbers.
int exited(int status) {
    return W_EXITCODE(status, 0);
}
int killedBy(int signal) {
    return W_EXITCODE(0, signal);
}

TEST(CommandOutcome, EachEndAsTheProgramTakesIt) {
    struct Row {
        const char* name;
        int waitStatus;
        std::string report;
        bool interrupted;
        CommandEnd end;
        std::uint16_t code = 0;
        // These defaults match a failure without a usable report. Rows that end Done or
        // Interrupted leave them alone, since the loop compares failure details for Failed only.
        int hostError = 0;
        int nameIndex = -1;
        bool reported = false;
    };
    // The rows pin which input wins. The interrupt flag outranks even a valid report, and exit
    // status 0 outranks a stray one. With no usable report, 53 and 57 stay the failure code, while
    // 1 and 127 become 5. SIGKILL also gives 5, but SIGXFSZ gives 61 with EFBIG.
    const Row rows[] = {
        {"done", exited(0), "", false, CommandEnd::Done},
        {"done, a stray report", exited(0), "61 28 1\n", false, CommandEnd::Done},
        {"our interpreter's report", exited(61), "61 28 1\n", false, CommandEnd::Failed, 61, 28, 1,
         true},
        {"a code without a report", exited(53), "", false, CommandEnd::Failed, 53},
        {"a status that is no code of ours", exited(1), "", false, CommandEnd::Failed, 5},
        {"a shell's command not found", exited(127), "", false, CommandEnd::Failed, 5},
        {"a report that says nothing", exited(57), "garbage\n", false, CommandEnd::Failed, 57},
        {"a report with a code of no failure", exited(57), "1 0 0\n", false, CommandEnd::Failed,
         57},
        {"killed", killedBy(SIGKILL), "", false, CommandEnd::Failed, 5},
        {"past the file size limit", killedBy(SIGXFSZ), "", false, CommandEnd::Failed, 61, EFBIG},
        {"ended by Ctrl-C", killedBy(SIGINT), "", false, CommandEnd::Interrupted},
        {"the program got SIGINT, the command went on", exited(0), "", true,
         CommandEnd::Interrupted},
        {"the program got SIGINT, the command failed", exited(61), "61 28 1\n", true,
         CommandEnd::Interrupted},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandOutcome outcome = commandOutcome(row.waitStatus, row.report, row.interrupted);
        EXPECT_EQ(outcome.end, row.end);
        if (row.end != CommandEnd::Failed) continue;
        EXPECT_EQ(outcome.failure.code, row.code);
        EXPECT_EQ(outcome.failure.hostError, row.hostError);
        EXPECT_EQ(outcome.failure.nameIndex, row.nameIndex);
        EXPECT_EQ(outcome.reported, row.reported);
    }
}

TEST(CommandOutcome, ReportLinesRoundTripAndMalformedOnesSayNothing) {
    const CommandReport report{61, ENOSPC, 1};
    EXPECT_EQ(formatCommandReport(report), "61 28 1\n");
    const std::optional<CommandReport> parsed = parseCommandReport(formatCommandReport(report));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->code, 61);
    EXPECT_EQ(parsed->hostError, ENOSPC);
    EXPECT_EQ(parsed->nameIndex, 1);
    // Host error 0 and name index -1 are valid, so a report can carry a code alone.
    EXPECT_TRUE(parseCommandReport("75 0 -1\n"));
    // The form is strict: one newline at the end, single blanks, three numbers, no index below -1,
    // and neither 0 nor 1 as the code.
    for (const char* wrong : {"", "61 28 1", "61 28 1\n\n", "61 28\n", "x 28 1\n", "61 -3 1\n",
                              "61 28 -2\n", "0 0 0\n", "1 0 0\n", "61  28 1\n"}) {
        EXPECT_FALSE(parseCommandReport(wrong)) << wrong;
    }
}

TEST(CommandOutcome, FileLists) {
    EXPECT_EQ(formatCommandFiles(3, 2), "3,4");
    EXPECT_EQ(formatCommandFiles(3, 0), "");
    EXPECT_EQ(parseCommandFiles("3,4"), (std::vector<int>{3, 4}));
    EXPECT_EQ(parseCommandFiles("5"), (std::vector<int>{5}));
    // One bad part voids the whole list: "3,,4" yields nothing, not 3 and 4.
    for (const char* wrong : {"", "3,", ",3", "3,,4", "a", "-1", "3;4"}) {
        EXPECT_TRUE(parseCommandFiles(wrong).empty()) << wrong;
    }
}

}  // namespace
}  // namespace karvelo
