/*
 * Turns a dialog record into its one line of text and back, and reads one from a file only when
 * the file passes checks on its owner and its shape. The writer gives the state's word and the
 * start time in nanoseconds. The parser splits at the first blank and matches the word against the
 * same table. The file reader checks the file it opened, reads a bounded amount and then parses,
 * turning every failure into none.
 */
#include "base/agent_dialog_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <stdexcept>

namespace pel_utils {

namespace {

// One table serves writing and parsing, so a word that is written is always read back as the same
// state.
const struct {
    dialog_state_t state;
    const char* word;
} words[] = {
    {dialog_state_t::open, "open"},       {dialog_state_t::applying, "applying"},
    {dialog_state_t::applied, "applied"}, {dialog_state_t::not_applied, "not-applied"},
    {dialog_state_t::unknown, "unknown"},
};

// A record is far shorter; a longer file is no record, and is not read whole.
const std::size_t longest_record = 64;

std::invalid_argument not_a_record() { return std::invalid_argument("not a record of the agent configuration dialog"); }

// At most 19 digits, and the check before each step stops a value past the int64 maximum: for
// 9223372036854775808 the last step finds 922337203685477580 above (max - 8) / 10 =
// 922337203685477579 and throws.
std::int64_t nanoseconds_of(const std::string& digits) {
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos)
        throw not_a_record();
    std::int64_t value = 0;
    for (const char c : digits) {
        const int digit = c - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            throw not_a_record();
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::string dialog_record_text(const dialog_record_t& record) {
    // A state missing from the table is written as unknown.
    const char* word = "unknown";
    for (const auto& w : words)
        if (w.state == record.state)
            word = w.word;
    const std::int64_t since_epoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(record.started.time_since_epoch()).count();
    return std::string(word) + " " + std::to_string(since_epoch) + "\n";
}

dialog_record_t parse_dialog_record(const std::string& text) {
    const std::string::size_type blank = text.find(' ');
    if (blank == std::string::npos || text.empty() || text.back() != '\n')
        throw not_a_record();
    const std::string word = text.substr(0, blank);
    dialog_record_t record;
    bool known = false;
    for (const auto& w : words)
        if (word == w.word) {
            record.state = w.state;
            known = true;
        }
    if (!known)
        throw not_a_record();
    // The number is everything between the first blank and the final newline, so a second blank or
    // line inside it fails the digit check; for "applied 12\n" the blank is at 7 and the size is
    // 11, giving "12".
    const std::chrono::nanoseconds since_epoch(nanoseconds_of(text.substr(blank + 1, text.size() - blank - 2)));
    record.started = dialog_time_t(std::chrono::duration_cast<dialog_time_t::duration>(since_epoch));
    return record;
}

boost::optional<dialog_record_t> read_dialog_record(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return boost::none;
    std::string text;
    struct stat st;
    // Asked of the file that was opened: nothing can be swapped in between.
    // Only root can make a file of root's; one that others may write could
    // hold anybody's words.
    bool readable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 &&
                    (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    // The buffer is one byte longer than the cap, so a single read can already reveal a file that
    // is too long and end the loop.
    while (readable && text.size() <= longest_record) {
        char buf[longest_record + 1];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and keeps what was read; any error other than an interrupt
        // drops it.
        if (n <= 0) {
            readable = n == 0;
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!readable || text.size() > longest_record)
        return boost::none;
    try {
        return parse_dialog_record(text);
    } catch (const std::invalid_argument&) {
        return boost::none;
    }
}

} // namespace pel_utils
