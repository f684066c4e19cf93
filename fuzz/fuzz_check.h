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
