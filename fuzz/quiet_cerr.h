#pragma once
// Parsers that report rejected input on standard error would print
// thousands of lines a second under a fuzzer. Standard error goes to a
// sink while the target is loaded and is given back at exit, before the
// sink is gone.
#include <iostream>
#include <sstream>

struct quiet_cerr_t {
    std::ostringstream sink;
    std::streambuf* old;
    quiet_cerr_t() : old(std::cerr.rdbuf(sink.rdbuf())) {}
    ~quiet_cerr_t() { std::cerr.rdbuf(old); }
    quiet_cerr_t(const quiet_cerr_t&) = delete;
    quiet_cerr_t& operator=(const quiet_cerr_t&) = delete;
};
