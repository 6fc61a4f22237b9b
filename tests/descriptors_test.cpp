// The retrying of interrupted system calls, bounded.
#include "os/descriptors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace karvelo {
namespace {

// A call that a signal interrupts `interruptions` times, then gives 7.
struct Interrupted {
    int interruptions;
    int calls = 0;
    int operator()() {
        ++calls;
        if (calls <= interruptions) {
            errno = EINTR;
            return -1;
        }
        return 7;
    }
};

TEST(RetryInterrupted, TriesAgainWhileInterruptedAndNoMoreThanItsBound) {
    struct Row {
        int interruptions;
        int result;
        int calls;
    };
    const Row rows[] = {
        {0, 7, 1},
        {3, 7, 4},
        {kMostInterruptedTries - 1, 7, kMostInterruptedTries},
        {kMostInterruptedTries, -1, kMostInterruptedTries},
        {1 << 30, -1, kMostInterruptedTries},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.interruptions);
        Interrupted call{row.interruptions};
        errno = 0;
        EXPECT_EQ(retryInterrupted([&] { return call(); }), row.result);
        EXPECT_EQ(call.calls, row.calls);
        if (row.result < 0) {
            EXPECT_EQ(errno, EINTR);
        }
    }
    // Another failure is the result at once.
    int calls = 0;
    EXPECT_EQ(retryInterrupted([&] {
                  ++calls;
                  errno = EIO;
                  return -1;
              }),
              -1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(errno, EIO);
}

}  // namespace
}  // namespace karvelo
