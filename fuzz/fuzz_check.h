#pragma once
// A property a fuzz target checks: when it does not hold the input is a
// finding, so the process stops the way libFuzzer and the replay runner
// both report (an abort with the failed condition).
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// For a target that checks several readers of one input: a property that
// does not hold is printed and remembered, and FUZZ_CHECK_EXPECTATIONS()
// stops the process once every reader has been checked, so that a finding
// in one reader cannot hide one in another.
namespace kavex_fuzz {
inline bool& expectation_failed() {
    static bool failed = false;
    return failed;
}
} // namespace kavex_fuzz

#define FUZZ_EXPECT(cond)                                                                 \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            kavex_fuzz::expectation_failed() = true;                                      \
        }                                                                                 \
    } while (0)

#define FUZZ_CHECK_EXPECTATIONS() FUZZ_CHECK(!kavex_fuzz::expectation_failed())
