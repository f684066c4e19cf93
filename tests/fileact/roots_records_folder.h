#pragma once
// Root's records folder of one person in the tests: its records, read and
// written as root's program does, and as its earlier versions wrote them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fileact/roots_record.h"
#include "fileact/roots_records.h"
#include "fields_kept.h"
#include "fileact_fixture.h"

namespace fileact_test {

// The newest record's text as version 1, 2 or 3 wrote it: without the
// fields that came later, and each identity without the word that says how
// its birth was taken.
inline std::string as_earlier_version(const std::string& text, int version) {
    return kavex_test::fields_kept(
        text, "kavex-file-act record " + std::to_string(version) + "\n",
        [version](const std::string& key) {
            return key != "left" && !(version < 3 && (key == "xattrs-from" || key == "handle")) &&
                   !(version == 1 && (key == "xattr" || key == "placing" || key == "placing-name"));
        },
        [](const std::string& key, const std::string& value) {
            const bool identity = key == "judged" || key == "made" || key == "placing";
            return identity && !value.empty() ? value.substr(0, value.rfind(' ')) : value;
        });
}

struct records_folder_t {
    explicit records_folder_t(uid_t uid) : asker(uid) {
        // Made as root's program makes it.
        fileact::roots_records_t made(asker);
        clear();
    }
    ~records_folder_t() { clear(); }
    records_folder_t(const records_folder_t&) = delete;
    records_folder_t& operator=(const records_folder_t&) = delete;

    std::string path() const { return fileact::roots_records_t::top() + "/" + std::to_string(asker); }
    void clear() const {
        for (const std::string& name : names_in(path()))
            ::unlink((path() + "/" + name).c_str());
    }
    // The names of the records of this path, as root's program reads them.
    std::vector<std::string> of_path(const std::string& file) const {
        std::vector<std::string> names;
        for (const auto& named : fileact::roots_records_t(asker).of_path(file))
            names.push_back(named.first);
        return names;
    }
    // The one record of the path; throws when there is not exactly one.
    std::pair<std::string, fileact::roots_record_t> only(const std::string& file) const {
        const auto found = fileact::roots_records_t(asker).of_path(file);
        if (found.size() != 1)
            throw std::runtime_error(std::to_string(found.size()) + " records of " + file);
        return found[0];
    }
    // A record written under `name` as root's program writes it.
    void write(const std::string& name, const std::string& text) const {
        const std::string at = path() + "/" + name;
        write_text(at, text);
        ::chmod(at.c_str(), 0600);
    }
    // A name of root's program's kind (16 hexadecimal digits, a dot and 12
    // characters) for the n-th record the test writes.
    static std::string filler_name(std::size_t n) {
        char name[32];
        std::snprintf(name, sizeof name, "0123456789abcdef.%012zu", n);
        return name;
    }
    // Older than any record of the test's.
    void make_oldest(const std::string& name) const {
        const struct timespec long_ago[2] = {{1, 0}, {1, 0}};
        ::utimensat(AT_FDCWD, (path() + "/" + name).c_str(), long_ago, AT_SYMLINK_NOFOLLOW);
    }

    uid_t asker;
};

} // namespace fileact_test
