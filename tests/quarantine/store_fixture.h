#pragma once
// A store in a private temporary directory, with helpers to lay files out
// as the program or the monitor would.
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/fs.h"
#include "base/temp_dir.h"
#include "quarantine/quarantine.h"

struct store_fixture_t {
    temp_dir_t tmp;
    std::string dir = tmp / "quarantine";
    pel::quarantine_t store{dir, 0600, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)};

    // A file at tmp/<rel> (folders made as needed) with the given content.
    std::string make_file(const std::string& rel, const std::string& content = "data", mode_t mode = 0644) const {
        const std::string path = tmp / rel;
        fs::create_dir_recursive(path.substr(0, path.rfind('/')));
        write_text(path, content);
        chmod(path.c_str(), mode);
        return path;
    }

    // Quarantines the file at path (moved, or copied as a backup).
    pel::qu_file_t put(const std::string& path, bool backup = false, const std::string& report = "") {
        pel::qu_file_t file(path, false);
        file.status.report = report;
        if (backup)
            store.make_backup(file);
        else
            store.to_quarantine(file, false);
        return file;
    }
};

// The lines of a text, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline mode_t mode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}
