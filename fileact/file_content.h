#pragma once
// Writing a new file's content and syncing it; each throws act_failure_t
// (step write, read or sync).
#include <string>

namespace fileact {

class sha256_t;

void write_all(int fd, const std::string& content);
// Copies from the current offset of `from` to its end.
// `digest`, when given, takes every byte copied.
void copy_content(int from, int to, sha256_t* digest = nullptr);
void sync_file(int fd);

} // namespace fileact
