#pragma once
// Writing a new file's content and syncing it; each throws act_failure_t
// (step write, read or sync).
#include <string>

namespace fileact {

void write_all(int fd, const std::string& content);
// Copies from the current offset of `from` to its end.
void copy_content(int from, int to);
void sync_file(int fd);

} // namespace fileact
