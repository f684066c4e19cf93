#include "fileact/act_report.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "fileact/decimal.h"
#include "fileact/file_content.h"
#include "fileact/folder_walk.h"
#include "fileact/identity_words.h"
#include "fileact/private_name.h"

namespace fileact {

namespace {

const std::size_t most = 4096;

[[noreturn]] void bad(const char* what) { throw std::invalid_argument(std::string("bad report: ") + what); }

std::string identity_words(const file_identity_t& id) {
    std::vector<std::string> words;
    push_identity(words, id, false);
    return line_of(words);
}

// DEVICE INODE SIZE MTIME-SECONDS MTIME-NANOSECONDS from words[1].
file_identity_t identity_of(const std::vector<std::string>& words) {
    const boost::optional<file_identity_t> id = identity_at(words, 1, false);
    if (!id)
        bad("not an identity");
    return *id;
}

std::string private_name_of(const std::vector<std::string>& words) {
    if (words.size() != 2 || !is_private_name(words[1]))
        bad("not a private name");
    return words[1];
}

// The last line: what root's program did.
act_outcome_t outcome_of(const std::vector<std::string>& words) {
    act_outcome_t outcome;
    if (words[0] == "done" && words.size() == 6) {
        outcome.done = identity_of(words);
        return outcome;
    }
    if (words[0] == "refused" && words.size() == 3) {
        const auto step = step_of_keyword(words[1]);
        const auto error = unsigned_decimal(words[2]);
        if (!step || !error || *error > 4095)
            bad("not a reason");
        outcome.step = *step;
        outcome.error = static_cast<int>(*error);
        return outcome;
    }
    bad("unknown line");
}

} // namespace

std::string report_line(const file_identity_t& done) { return "done " + identity_words(done) + "\n"; }

std::string report_line(const act_failure_t& refused) {
    return "refused " + step_keyword(refused.step()) + " " + std::to_string(refused.error()) + "\n";
}

std::string aside_line(const std::string& name) { return "aside " + name + "\n"; }

std::string set_line(const std::string& name) { return "set " + name + "\n"; }

std::string made_line(const file_identity_t& made) { return "made " + identity_words(made) + "\n"; }

std::string part_line(const std::string& name) { return "part " + name + "\n"; }

act_report_t parse_report(const std::string& text) {
    if (text.size() > most)
        bad("too long");
    if (text.empty() || text.back() != '\n')
        bad("not whole lines");
    act_report_t report;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const std::string::size_type end = text.find('\n', start);
        const std::vector<std::string> words = words_of(text.substr(start, end - start));
        start = end + 1;
        if (report.outcome)
            bad("a line after the last");
        told_names_t& names = report.names;
        if (words[0] == "aside") {
            names.asides.push_back(private_name_of(words));
        } else if (words[0] == "set") {
            if (names.set || names.asides.empty() || private_name_of(words) != names.asides.back())
                bad("not the name set aside");
            names.set = true;
        } else if (words[0] == "made" && words.size() == 6) {
            if (names.made)
                bad("a second new file");
            names.made = identity_of(words);
        } else if (words[0] == "part") {
            names.parts.push_back(private_name_of(words));
        } else {
            report.outcome = outcome_of(words);
        }
    }
    return report;
}

report_file_t::report_file_t(const std::string& path) {
    const folder_entry_t entry = walk_to_entry(path);
    struct stat folder;
    if (::fstat(entry.folder.get(), &folder) != 0)
        throw act_failure_t(act_step_t::walk, errno);
    asker_.uid = folder.st_uid;
    asker_.gid = folder.st_gid;
    fd_ = unique_fd_t(
        ::openat(entry.folder.get(), entry.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd_.valid()) {
        if (errno == ELOOP)
            throw act_failure_t(act_step_t::interfered, 0);
        throw act_failure_t(act_step_t::open, errno);
    }
    // Held until this process ends, however it ends, and taken before the
    // look below: the asking program, started again after it ended, claims
    // an empty report under this lock to tell a step that never came from
    // one under way (see report_writer.h), and a report claimed so is no
    // longer empty. Anyone else holding it is interfering.
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0)
        throw act_failure_t(act_step_t::interfered, 0);
    // One name only, the person's, and nothing written yet: no second name
    // of another file to write through, and no "done" put there before.
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0)
        throw act_failure_t(act_step_t::open, errno);
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != asker_.uid || st.st_size != 0)
        throw act_failure_t(act_step_t::interfered, 0);
}

void report_file_t::write(const std::string& line) {
    // Appended: a report holds the lines in the order they were written.
    write_all(fd_.get(), line);
    sync_file(fd_.get());
}

boost::optional<act_report_t> read_report(int fd) {
    std::string text;
    char buf[512];
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > most)
            bad("too long");
    }
    if (text.empty())
        return boost::none;
    return parse_report(text);
}

} // namespace fileact
