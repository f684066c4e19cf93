#pragma once
// Parsers that report rejected input on standard error would print
// thousands of lines a second under a fuzzer. Standard error goes to a sink
// that drops what it is given while the target is loaded (the text is still
// formatted, as the program formats it), and is given back at exit, before
// the sink is gone. Nothing accumulates over the millions of inputs of a run.
#include <iostream>
#include <streambuf>

struct quiet_cerr_t {
    // Writes into a small buffer that is started over whenever it is full.
    struct dropping_buf_t : std::streambuf {
        char buffer[256];
        dropping_buf_t() { setp(buffer, buffer + sizeof buffer); }
        int_type overflow(int_type c) override {
            setp(buffer, buffer + sizeof buffer);
            return traits_type::not_eof(c);
        }
    };

    dropping_buf_t sink;
    std::streambuf* old;
    quiet_cerr_t() : old(std::cerr.rdbuf(&sink)) {}
    ~quiet_cerr_t() { std::cerr.rdbuf(old); }
    quiet_cerr_t(const quiet_cerr_t&) = delete;
    quiet_cerr_t& operator=(const quiet_cerr_t&) = delete;
};
