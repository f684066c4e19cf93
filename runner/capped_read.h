#pragma once
// Reading a child's output pipe without letting the child hold the reader:
// neither by writing without end (each look takes a bounded amount) nor by
// flooding it (what is kept is capped; the rest is read and dropped, so the
// child never blocks on a full pipe).
#include <cstddef>
#include <string>

namespace kavex {
namespace runner {

// Reads what the non-blocking descriptor `fd` holds now, at most `limit`
// bytes, and appends to `into` as long as it holds fewer than `cap`. At the
// end of the stream, or on an error, closes the descriptor and sets it to -1;
// returns when nothing more is there for now. Does nothing for -1.
void read_capped(int& fd, std::string& into, std::size_t cap, std::size_t limit);

} // namespace runner
} // namespace kavex
