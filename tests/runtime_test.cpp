/*
 * Most tests give a Runtime hooks that only record, run a body under execute, and then check the
 * exit status, the console text and the order of the end's steps. The terminate hook throws
 * Exited, which leaves execute and is caught in run, so the test process outlives the program's
 * end. An error goes to the armed trap if its kind can be trapped, and otherwise to the default
 * report, after which the end closes the files and gives back the display. The report and error
 * texts are also checked by calling their functions directly.
 */
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace karvelo {
namespace {

// It does not derive from std::exception, so a handler for that type on the way out would not
// catch it.
struct Exited {
    int status;
};

// Records what an end does, in order.
struct EndRecorder {
    std::string console;
    std::vector<std::string> events;
    int closeFailures = 0;  // how many closes fail before one succeeds
    std::uint16_t closeError = code::kDiskNotReady;

    // The hooks keep `this`, so the recorder must outlive the Runtime; the tests declare it first
    // for that reason. The first closeFailures closes raise closeError.
    EndHooks hooks() {
        EndHooks h;
        h.closeAllFiles = [this] {
            // Noted before the failure, so a close that fails still shows among the events. The
            // counter goes down before raiseError, which does not return.
            events.push_back("close");
            if (closeFailures > 0) {
                --closeFailures;
                raiseError(closeError);
            }
        };
        h.writeConsole = [this](std::string_view bytes) { console += bytes; };
        h.flushKeys = [this] { events.push_back("flush"); };
        h.waitForKey = [this] { events.push_back("key"); };
        h.giveBackDisplay = [this] { events.push_back("display"); };
        h.terminate = [](int status) { throw Exited{status}; };
        return h;
    }
};

// A result of -1 means that execute returned without reaching terminate, which none of the tests
// accepts.
int run(Runtime& runtime, const std::function<void()>& body) {
    try {
        runtime.execute(body);
    } catch (const Exited& exited) {
        return exited.status;
    }
    return -1;
}

std::string locationText(ErrorLocation location) {
    // Nine characters such as 1A2B:00C3 and the closing null fill the ten bytes exactly.
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", location.segment, location.offset);
    return text;
}

// An error without a text of its own, such as code 1, still gets the line, module and address. The
// last two codes print their text alone, whatever location is passed.
TEST(Runtime, DefaultReportTexts) {
    const ErrorLocation at{0x1A2B, 0x00C3};
    EXPECT_EQ(defaultErrorReport(14, at),
              "\r\nOut of string space in line No line number in module KARVELO  at address "
              "1A2B:00C3\r\n");
    EXPECT_EQ(defaultErrorReport(1, at),
              "\r\nUnprintable error in line No line number in module KARVELO  at address "
              "1A2B:00C3\r\n");
    EXPECT_EQ(defaultErrorReport(code::kOutOfStackSpace, at),
              "\r\nOut of stack space in line No line number in module KARVELO  at address "
              "1A2B:00C3\r\n");
    EXPECT_EQ(defaultErrorReport(code::kFarHeapCorrupt, at), "\r\nFar heap corrupt\r\n");
    EXPECT_EQ(defaultErrorReport(code::kRequiresDos210, at), "\r\nRequires DOS 2.10 or later\r\n");
}

TEST(Runtime, ErrorTextsForCodesWithoutAnEntry) {
    // The fallback has to cover gaps inside the table as well as its far end: 60 has no text
    // although 62 has one.
    for (const int unlisted : {1, 8, 12, 15, 60, 200, 254}) {
        EXPECT_EQ(errorText(static_cast<std::uint16_t>(unlisted)), "Unprintable error") << unlisted;
    }
    EXPECT_EQ(errorText(255), "Unprintable error");
    EXPECT_EQ(errorText(75), "Path/File access error");
    EXPECT_EQ(errorText(62), "Input past end of file");
}

TEST(Runtime, UntrappedErrorGetsTheReportAndTheExitPrompt) {
    EndRecorder recorder;
    Runtime runtime(recorder.hooks(), {});
    ErrorLocation where{};
    EXPECT_EQ(run(runtime,
                  [&] {
                      try {
                          raiseError(code::kOutOfStringSpace);
                      } catch (const RunError& error) {
                          where = error.location;
                          // The address is not known beforehand, so the body notes it and rethrows
                          // the same error, which execute then handles as if nobody had caught it.
                          throw;
                      }
                  }),
              0);
    EXPECT_EQ(recorder.console,
              "\r\nOut of string space in line No line number in module KARVELO "
              " at address " +
                  locationText(where) + "\r\n\r\nHit any key to return to system\r\n");
    // The files are closed before the wait, so they do not depend on the user pressing a key. The
    // flush comes before the wait so that a key typed earlier does not answer the prompt.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"close", "flush", "key", "display"}));
}

TEST(Runtime, ExitPromptIsLeftOutWhenEitherStreamIsRedirected) {
    for (const Redirection redirection : {Redirection{true, false}, Redirection{false, true}}) {
        EndRecorder recorder;
        Runtime runtime(recorder.hooks(), redirection);
        EXPECT_EQ(run(runtime, [] { raiseError(code::kInputPastEndOfFile); }), 0);
        EXPECT_EQ(recorder.console.find("Hit any key"), std::string::npos);
        EXPECT_NE(recorder.console.find("Input past end of file"), std::string::npos);
        // Leaving out the prompt leaves out the flush and the wait too, so a redirected run does
        // not stop for a key.
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"close", "display"}));
    }
}

// Storage that runs out is "Out of string space" (14): reported when no trap
// is armed, trapped when one is; the run still ends with exit status 0.
TEST(Runtime, StorageRunningOutIsOutOfStringSpace) {
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "trap armed" : "no trap");
        EndRecorder recorder;
        Runtime runtime(recorder.hooks(), {});
        std::uint16_t trapped = 0;
        EXPECT_EQ(run(runtime,
                      [&] {
                          if (armed) {
                              runtime.armErrorTrap([&] {
                                  trapped = runtime.currentErrorCode();
                                  runtime.endProgram();
                              });
                          }
                          // Thrown directly, as a failing allocation would do it, so execute has
                          // to turn it into the code itself.
                          throw std::bad_alloc();
                      }),
                  0);
        EXPECT_EQ(trapped, armed ? code::kOutOfStringSpace : 0);
        // rfind from position 0 can match only at the very start, so this is true just when the
        // report comes first on the console. It must be there without a trap and absent with one.
        EXPECT_EQ(recorder.console.rfind("\r\nOut of string space in line", 0) == 0, !armed)
            << recorder.console;
    }
}

// A failure names the file of the innermost step that names one, and the
// trap reads it with the code; storage that runs out in a step names it too.
TEST(Runtime, AFailureNamesTheFileOfItsInnermostStep) {
    struct Case {
        const char* step;
        std::function<void()> body;
        std::uint16_t code;
        std::string concerned;
    };
    const Case cases[] = {
        {"no step names a file", [] { raiseError(code::kFileNotFound); }, code::kFileNotFound, ""},
        {"the step's file",
         [] { concerning("pic.txt", [] { raiseHostError(code::kFileNotFound, 2); }); },
         code::kFileNotFound, "pic.txt"},
        {"the inner step's file",
         [] {
             concerning("board.brd", [] {
                 concerning("folder", [] { raiseRefusal(code::kPermissionDenied, "no"); });
             });
         },
         code::kPermissionDenied, "folder"},
        {"storage runs out in a step",
         [] { concerning("tpl.brd", [] { throw std::bad_alloc(); }); }, code::kOutOfStringSpace,
         "tpl.brd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EndRecorder recorder;
        Runtime runtime(recorder.hooks(), {});
        // Starts as a text that none of the cases expects, so a trap that did not run cannot pass
        // for one that found no name.
        std::string named = "(not trapped)";
        std::uint16_t trapped = 0;
        EXPECT_EQ(run(runtime,
                      [&] {
                          runtime.armErrorTrap([&] {
                              // Both values are read before endProgram, because the name is
                              // cleared by the time the run is over, as the last check in this
                              // loop shows.
                              trapped = runtime.currentErrorCode();
                              named = runtime.currentConcerned();
                              runtime.endProgram();
                          });
                          c.body();
                      }),
                  0);
        EXPECT_EQ(trapped, c.code);
        EXPECT_EQ(named, c.concerned);
        EXPECT_EQ(runtime.currentConcerned(), "");
    }
    // Outside a failure, concerning hands back what its body returns.
    EXPECT_EQ(concerning("pic.txt", [] { return 7; }), 7);
}

TEST(Runtime, TextOnlyFatalErrorHasNoLocationAndNoExitPrompt) {
    EndRecorder recorder;
    Runtime runtime(recorder.hooks(), {});
    // No redirection is set here, so it is the kind of error that suppresses the prompt. Even a
    // fatal error ends with status 0.
    EXPECT_EQ(run(runtime, [] { raiseError(code::kDosMemoryArenaError); }), 0);
    EXPECT_EQ(recorder.console, "\r\nDOS memory-arena error\r\n");
}

TEST(Runtime, FatalErrorIsNeverTrapped) {
    EndRecorder recorder;
    Runtime runtime(recorder.hooks(), {});
    bool trapped = false;
    EXPECT_EQ(run(runtime,
                  [&] {
                      runtime.armErrorTrap([&] { trapped = true; });
                      raiseError(code::kOutOfStackSpace);
                  }),
              0);
    EXPECT_FALSE(trapped);
    EXPECT_NE(recorder.console.find("Out of stack space in line"), std::string::npos);
}

TEST(Runtime, TrapEndsWithoutTheExitPrompt) {
    EndRecorder recorder;
    Runtime runtime(recorder.hooks(), {});
    std::uint16_t seen = 0;
    EXPECT_EQ(run(runtime,
                  [&] {
                      runtime.armErrorTrap([&] {
                          seen = runtime.currentErrorCode();
                          // Marks the console from within the trap; the exact comparison below
                          // then shows that neither a report nor the prompt was added.
                          recorder.console += "[trap]";
                          runtime.endProgram();
                      });
                      raiseError(code::kDiskFull);
                  }),
              0);
    EXPECT_EQ(seen, code::kDiskFull);
    EXPECT_EQ(recorder.console, "[trap]");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"close", "display"}));
    // The code lasts only as long as the run, so a trap has to read it before it ends the program.
    EXPECT_EQ(runtime.currentErrorCode(), 0);
}

TEST(Runtime, ErrorRaisedInsideTheTrapGetsTheDefaultReport) {
    EndRecorder recorder;
    Runtime runtime(recorder.hooks(), {});
    int trapRuns = 0;
    EXPECT_EQ(run(runtime,
                  [&] {
                      runtime.armErrorTrap([&] {
                          ++trapRuns;
                          // The trap no longer counts as armed while it runs. The second error
                          // therefore gets the default report; calling the trap again would
                          // recurse without end.
                          raiseError(code::kIllegalFunctionCall);
                      });
                      raiseError(code::kDiskFull);
                  }),
              0);
    EXPECT_EQ(trapRuns, 1);
    EXPECT_NE(recorder.console.find("Illegal function call in line"), std::string::npos);
    EXPECT_NE(recorder.console.find("Hit any key"), std::string::npos);
}

// A close that fails at the end is reported, and the end starts again from
// closing the files (the failed file is released, so the next close succeeds).
TEST(Runtime, FailedCloseAtTheEndIsReportedAndTheEndStartsAgain) {
    EndRecorder recorder;
    recorder.closeFailures = 1;
    Runtime runtime(recorder.hooks(), {});
    EXPECT_EQ(run(runtime,
                  [&] {
                      runtime.armErrorTrap([&] {
                          recorder.console += "Error, aborting. [ 71 ]\r\n";
                          runtime.endProgram();
                      });
                      raiseError(code::kDiskNotReady);
                  }),
              0);
    // These 53 characters are the trap's own 25 and the first 28 of the report. The cut comes
    // before the address, which varies.
    EXPECT_EQ(recorder.console.substr(0, 53),
              "Error, aborting. [ 71 ]\r\n\r\nDisk not ready in line No ");
    EXPECT_NE(recorder.console.find("Hit any key to return to system"), std::string::npos);
    // The first close, from the trap's endProgram, fails and is reported; the second succeeds. The
    // prompt follows because the run now ends on an untrapped error, not on the trap.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"close", "close", "flush", "key", "display"}));
}

TEST(Runtime, BreakEndShowsBreakAndTheExitPrompt) {
    EndRecorder recorder;
    Runtime runtime(recorder.hooks(), {});
    EXPECT_EQ(run(runtime, [&] { runtime.endOnBreak(); }), 0);
    EXPECT_EQ(recorder.console, "*Break*\r\nHit any key to return to system\r\n");
    // Keys are flushed twice: at the break itself, before the files are closed, and again just
    // before the wait.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"flush", "close", "flush", "key", "display"}));
}

TEST(Runtime, NormalEndHasNoReport) {
    EndRecorder recorder;
    Runtime runtime(recorder.hooks(), {});
    EXPECT_EQ(run(runtime, [&] { runtime.endProgram(); }), 0);
    EXPECT_EQ(recorder.console, "");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"close", "display"}));
}

}  // namespace
}  // namespace karvelo
