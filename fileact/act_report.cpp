#include "fileact/act_report.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "fileact/decimal.h"
#include "fileact/file_content.h"
#include "fileact/folder_walk.h"
#include "fileact/private_name.h"

namespace fileact {

namespace {

const std::size_t most = 4096;

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type blank = line.find(' ', start);
        words.push_back(line.substr(start, blank - start));
        if (blank == std::string::npos)
            return words;
        start = blank + 1;
    }
}

[[noreturn]] void bad(const char* what) { throw std::invalid_argument(std::string("bad report: ") + what); }

} // namespace

std::string report_line(const file_identity_t& done) {
    std::ostringstream line;
    line << "done " << static_cast<uint64_t>(done.device) << ' ' << static_cast<uint64_t>(done.inode) << ' '
         << done.size << ' ' << done.mtime_seconds << ' ' << done.mtime_nanoseconds << '\n';
    return line.str();
}

std::string report_line(const act_failure_t& refused) {
    return "refused " + step_keyword(refused.step()) + " " + std::to_string(refused.error()) + "\n";
}

act_outcome_t parse_report(const std::string& text) {
    if (text.size() > most)
        bad("too long");
    if (text.empty() || text.back() != '\n')
        bad("not one line");
    const std::string line = text.substr(0, text.size() - 1);
    if (line.find('\n') != std::string::npos)
        bad("not one line");
    const std::vector<std::string> words = words_of(line);
    act_outcome_t outcome;
    if (words[0] == "done" && words.size() == 6) {
        const auto device = unsigned_decimal(words[1]);
        const auto inode = unsigned_decimal(words[2]);
        const auto size = unsigned_decimal(words[3]);
        const auto seconds = signed_decimal(words[4]);
        const auto nanoseconds = unsigned_decimal(words[5]);
        if (!device || !inode || !size || !seconds || !nanoseconds || *nanoseconds >= 1000000000)
            bad("not an identity");
        file_identity_t id;
        id.device = static_cast<dev_t>(*device);
        id.inode = static_cast<ino_t>(*inode);
        id.size = *size;
        id.mtime_seconds = *seconds;
        id.mtime_nanoseconds = static_cast<long>(*nanoseconds);
        outcome.done = id;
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

report_file_t::report_file_t(const std::string& path) {
    const folder_entry_t entry = walk_to_entry(path);
    fd_ = create_exclusive(entry.folder.get(), entry.name);
    // Held until this process ends, however it ends: an empty report that
    // is not locked is one whose writer is gone (see report_writer.h).
    ::flock(fd_.get(), LOCK_EX | LOCK_NB);
    struct stat folder;
    if (::fstat(entry.folder.get(), &folder) != 0)
        throw act_failure_t(act_step_t::create, errno);
    if (::fchown(fd_.get(), folder.st_uid, folder.st_gid) != 0 && !(errno == EPERM && ::geteuid() != 0))
        throw act_failure_t(act_step_t::owner, errno);
}

void report_file_t::write(const std::string& line) {
    write_all(fd_.get(), line);
    sync_file(fd_.get());
}

boost::optional<act_outcome_t> read_report(const std::string& path) {
    const unique_fd_t fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return boost::none;
    std::string text;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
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
