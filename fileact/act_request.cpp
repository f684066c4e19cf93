/*
 * Turns a request into the argument words for root's program and back. request_args writes the
 * kind, report path, file path and the judged file's seven identity numbers, then what each kind
 * needs. parse_request reads the words in that same order and throws a usage failure on any wrong
 * count or value. Give and restore carry no owner pair, and parse_request_without_owner reads
 * every kind as if it had none.
 */
#include "fileact/act_request.h"

#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/decimal.h"

namespace fileact {

namespace {

// EINVAL gives the usage refusal a nonzero error number, so its report line and message carry one.
[[noreturn]] void usage() { throw act_failure_t(act_step_t::usage, EINVAL); }

} // namespace

const char* act_kind_word(act_kind_t kind) {
    switch (kind) {
    case act_kind_t::replace:
        return "replace";
    case act_kind_t::move:
        return "move";
    case act_kind_t::give:
        return "give";
    case act_kind_t::restore:
        return "restore";
    case act_kind_t::remove:
        // Remove breaks to the shared return below, which also answers for a value outside the
        // enum.
        break;
    }
    return "remove";
}

boost::optional<act_kind_t> act_kind_of_word(const std::string& word) {
    // A word maps back only if act_kind_word gives exactly that word for some kind.
    for (const act_kind_t kind :
         {act_kind_t::replace, act_kind_t::remove, act_kind_t::move, act_kind_t::give, act_kind_t::restore})
        if (word == act_kind_word(kind))
            return kind;
    return boost::none;
}

std::vector<std::string> request_args(const act_request_t& r) {
    // The order here must match parse_head and parse_tail. For example, a move with an owner gives
    // 10 head words, then uid and gid, then folder and name: 14 in all.
    std::vector<std::string> args = {act_kind_word(r.kind),
                                     r.report,
                                     r.path,
                                     std::to_string(static_cast<uint64_t>(r.judged.device)),
                                     std::to_string(static_cast<uint64_t>(r.judged.inode)),
                                     std::to_string(r.judged.size),
                                     std::to_string(r.judged.mtime_seconds),
                                     std::to_string(r.judged.mtime_nanoseconds),
                                     std::to_string(r.judged.born_seconds),
                                     std::to_string(r.judged.born_nanoseconds)};
    // Give and restore end with uid, gid and mode instead of an owner pair, so an owner set on
    // them is not written.
    const bool gives = r.kind == act_kind_t::give || r.kind == act_kind_t::restore;
    if (!gives && r.owner) {
        args.push_back(std::to_string(r.owner->uid));
        args.push_back(std::to_string(r.owner->gid));
    }
    if (r.kind == act_kind_t::replace)
        args.push_back(r.content);
    // A remove adds folder and name only when to_folder is non-empty, and parse_tail accepts
    // either 0 or 2 words for it.
    if (r.kind == act_kind_t::move || r.kind == act_kind_t::restore ||
        (r.kind == act_kind_t::remove && !r.to_folder.empty())) {
        args.push_back(r.to_folder);
        args.push_back(r.to_name);
    }
    if (gives) {
        args.push_back(std::to_string(r.uid));
        args.push_back(std::to_string(r.gid));
        args.push_back(std::to_string(r.mode));
    }
    return args;
}

namespace {

// Kind, report, path and seven identity numbers.
const std::size_t head_args = 10;

uint32_t id_at(const std::vector<std::string>& args, std::size_t at) {
    const auto id = unsigned_decimal(args.at(at));
    // UINT32_MAX itself is refused along with anything larger.
    if (!id || *id >= UINT32_MAX)
        usage();
    return static_cast<uint32_t>(*id);
}

// KIND REPORT PATH IDENTITY, whatever follows.
act_request_t parse_head(const std::vector<std::string>& args) {
    // Extra words are left for parse_tail.
    if (args.size() < head_args)
        usage();
    act_request_t r;
    const boost::optional<act_kind_t> kind = act_kind_of_word(args[0]);
    if (!kind)
        usage();
    r.kind = *kind;
    r.report = args[1];
    r.path = args[2];
    const auto device = unsigned_decimal(args[3]);
    const auto inode = unsigned_decimal(args[4]);
    const auto size = unsigned_decimal(args[5]);
    const auto seconds = signed_decimal(args[6]);
    const auto nanoseconds = unsigned_decimal(args[7]);
    const auto born_seconds = signed_decimal(args[8]);
    const auto born_nanoseconds = unsigned_decimal(args[9]);
    // Nanoseconds must stay below one second: 999999999 passes and 1000000000 fails.
    if (!device || !inode || !size || !seconds || !nanoseconds || *nanoseconds >= 1000000000 || !born_seconds ||
        !born_nanoseconds || *born_nanoseconds >= 1000000000)
        usage();
    r.judged.device = static_cast<dev_t>(*device);
    r.judged.inode = static_cast<ino_t>(*inode);
    r.judged.size = *size;
    r.judged.mtime_seconds = *seconds;
    r.judged.mtime_nanoseconds = static_cast<long>(*nanoseconds);
    r.judged.born_seconds = *born_seconds;
    r.judged.born_nanoseconds = static_cast<long>(*born_nanoseconds);
    return r;
}

// What follows the head (and the owner), from args[at] to the end.
act_request_t parse_tail(act_request_t r, const std::vector<std::string>& args, std::size_t at) {
    // at never exceeds args.size(): callers checked for at least 10, or 12 with an owner.
    const std::size_t left = args.size() - at;
    // Zero means no destination; a real index is at least head_args, so it is never zero.
    std::size_t folder_at = 0;
    switch (r.kind) {
    case act_kind_t::replace:
        if (left != 1)
            usage();
        r.content = args[at];
        return r;
    case act_kind_t::remove:
        // A remove may name where its backup goes.
        if (left == 0)
            return r;
        if (left != 2)
            usage();
        folder_at = at;
        break;
    case act_kind_t::move:
        if (left != 2)
            usage();
        folder_at = at;
        break;
    case act_kind_t::restore:
        if (left != 5)
            usage();
        folder_at = at;
        // At 10, a restore reads folder 10, name 11, then uid 12, gid 13 and mode 14: five words
        // left.
        at += 2;
        break;
    case act_kind_t::give:
        if (left != 3)
            usage();
        // A give leaves at on its uid.
        break;
    }
    if (folder_at != 0) {
        r.to_folder = args[folder_at];
        r.to_name = args[folder_at + 1];
        // to_name must be one entry name: an empty name, ".", ".." or one with a slash is refused.
        if (r.to_folder.empty() || r.to_name.empty() || r.to_name == "." || r.to_name == ".." ||
            r.to_name.find('/') != std::string::npos)
            usage();
    }
    if (r.kind == act_kind_t::give || r.kind == act_kind_t::restore) {
        r.uid = id_at(args, at);
        r.gid = id_at(args, at + 1);
        const auto mode = unsigned_decimal(args[at + 2]);
        // Up to 07777, the permission bits with setuid, setgid and sticky; 010000 fails.
        if (!mode || *mode > 07777)
            usage();
        r.mode = static_cast<uint32_t>(*mode);
    }
    return r;
}

} // namespace

act_request_t parse_request(const std::vector<std::string>& args) {
    act_request_t r = parse_head(args);
    if (r.kind == act_kind_t::give || r.kind == act_kind_t::restore)
        return parse_tail(r, args, head_args);
    // Every kind except give and restore needs an owner uid and gid at words 10 and 11.
    if (args.size() < head_args + 2)
        usage();
    file_owner_t owner;
    owner.uid = id_at(args, head_args);
    owner.gid = id_at(args, head_args + 1);
    r.owner = owner;
    return parse_tail(r, args, head_args + 2);
}

act_request_t parse_request_without_owner(const std::vector<std::string>& args) {
    // Words after the head go straight to the tail, so a remove, move or replace here has no
    // owner.
    return parse_tail(parse_head(args), args, head_args);
}

} // namespace fileact
