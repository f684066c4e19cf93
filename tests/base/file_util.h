/*
 * Writes and reads whole files as raw bytes, and checks whether a path is there without following
 * a final symlink.
 */
#pragma once
// Small file helpers for tests.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// lstat counts a dangling symlink as present, where stat would report it missing.
inline bool exists_lstat(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}
