#include "fileact/roots_records.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <exception>

#include "fileact/act_failure.h"
#include "fileact/file_content.h"
#include "fileact/folder_walk.h"
#include "fileact/private_name.h"
#include "fileact/sha256.h"

// The build may stage the installation under a directory of its own.
#ifndef KAVEX_STAGING_ROOT
#define KAVEX_STAGING_ROOT ""
#endif

namespace fileact {

namespace {

const char* const new_prefix = ".new.";

[[noreturn]] void interfered() { throw act_failure_t(act_step_t::interfered, 0); }

// The folder `name` of `at`, made with `mode` where missing: root's own and
// writable by nobody else (nor readable, where `mode` says so).
unique_fd_t own_folder(int at, const char* name, mode_t mode) {
    if (::mkdirat(at, name, mode) != 0 && errno != EEXIST)
        throw act_failure_t(act_step_t::create, errno);
    unique_fd_t folder(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        throw act_failure_t(errno == ELOOP || errno == ENOTDIR ? act_step_t::interfered : act_step_t::create, errno);
    struct stat st;
    if (::fstat(folder.get(), &st) != 0)
        throw act_failure_t(act_step_t::create, errno);
    if (st.st_uid != ::geteuid() || (st.st_mode & 07777 & ~mode) != 0)
        interfered();
    return folder;
}

// The records of one path share the start of their names: a look for them
// reads only theirs.
std::string path_key(const std::string& path) {
    sha256_t digest;
    digest.update(path.data(), path.size());
    return digest.hex().substr(0, 16);
}

bool is_record_name(const std::string& name) { return name.size() == 16 + 1 + 12 && name[16] == '.'; }

std::string read_all(int fd) {
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw act_failure_t(act_step_t::read, errno);
        if (n == 0)
            return text;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > most_record_bytes)
            throw act_failure_t(act_step_t::read, EFBIG);
    }
}

} // namespace

std::string roots_records_t::top() { return KAVEX_STAGING_ROOT "/var/kavex/file-act"; }

roots_records_t::roots_records_t(uid_t asker) {
    // The installation's var, as the administrator laid it out (a link of
    // theirs on the way is theirs to make), then reached without links.
    char* real = ::realpath(KAVEX_STAGING_ROOT "/var", nullptr);
    if (!real)
        throw act_failure_t(act_step_t::create, errno);
    const std::string var = real;
    ::free(real);
    const unique_fd_t at = walk_to_folder(var);
    const unique_fd_t kavex = own_folder(at.get(), "kavex", 0755);
    const unique_fd_t all = own_folder(kavex.get(), "file-act", 0700);
    folder_ = own_folder(all.get(), std::to_string(asker).c_str(), 0700);
}

void roots_records_t::write(const std::string& name, const roots_record_t& record) {
    std::string temp;
    for (int tries = 0;; ++tries) {
        temp = new_prefix + private_name().substr(11);
        unique_fd_t fd(
            ::openat(folder_.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST && tries < 100)
                continue;
            throw act_failure_t(act_step_t::create, errno);
        }
        try {
            write_all(fd.get(), roots_record_text(record));
            sync_file(fd.get());
        } catch (...) {
            ::unlinkat(folder_.get(), temp.c_str(), 0);
            throw;
        }
        break;
    }
    if (::renameat(folder_.get(), temp.c_str(), folder_.get(), name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder_.get(), temp.c_str(), 0);
        throw act_failure_t(act_step_t::create, error);
    }
    if (::fsync(folder_.get()) != 0)
        throw act_failure_t(act_step_t::sync, errno);
}

std::string roots_records_t::add(const roots_record_t& record, int persons_folder) {
    prune(persons_folder);
    const std::string key = path_key(record.path) + ".";
    for (int tries = 0;; ++tries) {
        const std::string name = key + private_name().substr(11);
        struct stat st;
        if (::fstatat(folder_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && tries < 100)
            continue;
        write(name, record);
        return name;
    }
}

void roots_records_t::rewrite(const std::string& name, const roots_record_t& record) { write(name, record); }

void roots_records_t::drop(const std::string& name) { ::unlinkat(folder_.get(), name.c_str(), 0); }

std::vector<std::pair<std::string, roots_record_t>> roots_records_t::of_path(const std::string& path) const {
    std::vector<std::pair<std::string, roots_record_t>> found;
    const std::string key = path_key(path) + ".";
    const int listed = ::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* list = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!list) {
        if (listed >= 0)
            ::close(listed);
        throw act_failure_t(act_step_t::read, errno);
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(list)) {
        const std::string name = e->d_name;
        if (is_record_name(name) && name.compare(0, key.size(), key) == 0)
            names.push_back(name);
    }
    ::closedir(list);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const unique_fd_t fd(::openat(folder_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid())
            continue;
        try {
            roots_record_t record = parse_roots_record(read_all(fd.get()));
            if (record.path == path)
                found.emplace_back(name, std::move(record));
        } catch (const std::exception&) {
            // Cut short by a power cut before the rename: never whole, so
            // never there; anything else is no record of ours.
        }
    }
    return found;
}

void roots_records_t::prune(int persons_folder) {
    const int listed = ::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* list = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!list) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    std::vector<std::pair<struct timespec, std::string>> records;
    while (const dirent* e = ::readdir(list)) {
        const std::string name = e->d_name;
        struct stat st;
        if (::fstatat(folder_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A write cut short long ago; one of now may be another run's under
        // way (the person asked root from a second session).
        if (name.compare(0, std::string(new_prefix).size(), new_prefix) == 0) {
            if (st.st_mtime < ::time(nullptr) - 600)
                ::unlinkat(folder_.get(), name.c_str(), 0);
            continue;
        }
        if (is_record_name(name))
            records.emplace_back(st.st_mtim, name);
    }
    ::closedir(list);
    // What nothing needs goes at each new action (a restore cut short after
    // it named its file, a file root left that is gone); at the bound, the
    // records of actions that never ended, then those of the person's own
    // files, which they hold whatever becomes of the record, then those of
    // other users' files that no look finds as root left them, oldest
    // first: however many runs the person starts, none of them pushes out
    // what a later restore is known to need, and nothing the person does or
    // leaves undone with their own files, nor a file system without handles,
    // keeps the bound full for good.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        const struct timespec& x = a.first;
        const struct timespec& y = b.first;
        return x.tv_sec != y.tv_sec ? x.tv_sec < y.tv_sec : x.tv_nsec < y.tv_nsec;
    });
    std::vector<std::string> unfinished;
    std::vector<std::string> persons;
    std::vector<std::string> unsettled;
    std::size_t left = records.size();
    for (const auto& record : records) {
        switch (use_of_record(record.second, persons_folder)) {
        case record_use_t::spent:
            ::unlinkat(folder_.get(), record.second.c_str(), 0);
            --left;
            break;
        case record_use_t::unfinished:
            unfinished.push_back(record.second);
            break;
        case record_use_t::persons:
            persons.push_back(record.second);
            break;
        case record_use_t::unsettled:
            unsettled.push_back(record.second);
            break;
        case record_use_t::needed:
            break;
        }
    }
    for (const std::vector<std::string>* droppable : {&unfinished, &persons, &unsettled})
        for (std::size_t i = 0; i < droppable->size() && left >= most; ++i) {
            ::unlinkat(folder_.get(), (*droppable)[i].c_str(), 0);
            --left;
        }
    if (left >= most)
        throw act_failure_t(act_step_t::full, 0);
}

record_use_t roots_records_t::use_of_record(const std::string& name, int persons_folder) const {
    const unique_fd_t fd(::openat(folder_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return record_use_t::unfinished;
    try {
        return use_of(parse_roots_record(read_all(fd.get())), persons_folder);
    } catch (const std::exception&) {
        // Never whole, so never there; anything else is no record of ours.
        return record_use_t::unfinished;
    }
}

} // namespace fileact
