// The error code that an operation raises, for tests.
#pragma once

#include "runtime/run_error.h"

namespace karvelo::testing {

// The code of the RunError that `operation` raises, or 0 when it raises none.
template <typename Operation>
int raisedCode(Operation&& operation) {
    try {
        operation();
    } catch (const RunError& error) {
        return error.code;
    }
    return 0;
}

}  // namespace karvelo::testing
