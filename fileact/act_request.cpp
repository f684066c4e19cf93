#include "fileact/act_request.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/copy_entry.h"
#include "fileact/decimal.h"
#include "fileact/file_content.h"
#include "fileact/folder_walk.h"
#include "fileact/judged_entry.h"
#include "fileact/move_entry.h"
#include "fileact/remove_entry.h"
#include "fileact/replace_entry.h"

namespace fileact {

namespace {

[[noreturn]] void usage() { throw act_failure_t(act_step_t::usage, EINVAL); }

const char* kind_word(act_kind_t kind) {
    switch (kind) {
    case act_kind_t::replace:
        return "replace";
    case act_kind_t::move:
        return "move";
    case act_kind_t::give:
        return "give";
    case act_kind_t::remove:
        break;
    }
    return "remove";
}

// Something root's program was to use is not what the person made for it.
[[noreturn]] void interfered() { throw act_failure_t(act_step_t::interfered, 0); }

// The content's file, reached as any other path and never through a link:
// a regular file of one name, the asking person's, so that root copies
// nothing into the judged file that the person could not read.
void copy_content_of(const std::string& path, const asker_t& asker, int to) {
    const folder_entry_t entry = walk_to_entry(path);
    const unique_fd_t from(
        ::openat(entry.folder.get(), entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!from.valid())
        throw act_failure_t(act_step_t::read, errno);
    struct stat st;
    if (::fstat(from.get(), &st) != 0)
        throw act_failure_t(act_step_t::read, errno);
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != asker.uid)
        interfered();
    copy_content(from.get(), to);
}

// The folder a move puts the file in: the person's own, reached without
// following a link.
unique_fd_t askers_folder(const std::string& path, const asker_t& asker) {
    unique_fd_t folder = walk_to_folder(path);
    struct stat st;
    if (::fstat(folder.get(), &st) != 0)
        throw act_failure_t(act_step_t::walk, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != asker.uid)
        interfered();
    return folder;
}

// The person's own file, opened without following a link and only while
// it is the judged file, gets the owner, group and permission bits asked
// for: the owner first, as a change of owner drops the set-user-ID bits.
// Never a file with other names: they would all change owner and mode, and
// a name the person gave it elsewhere would hand another user's file to
// whatever folder they chose.
file_identity_t give_back(const act_request_t& r, const asker_t& asker) {
    const folder_entry_t entry = walk_to_entry(r.path);
    struct stat st;
    const unique_fd_t fd = open_judged(entry.folder.get(), entry.name, r.judged, st);
    if (st.st_uid != asker.uid || st.st_nlink != 1)
        interfered();
    if (::fchown(fd.get(), r.uid, r.gid) != 0)
        throw act_failure_t(act_step_t::owner, errno);
    if (::fchmod(fd.get(), static_cast<mode_t>(r.mode & 01777)) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    const boost::optional<file_identity_t> given = file_identity_t::of(fd.get());
    if (!given)
        throw act_failure_t(act_step_t::open, errno);
    return *given;
}

} // namespace

std::vector<std::string> request_args(const act_request_t& r) {
    std::vector<std::string> args = {kind_word(r.kind),
                                     r.report,
                                     r.path,
                                     std::to_string(static_cast<uint64_t>(r.judged.device)),
                                     std::to_string(static_cast<uint64_t>(r.judged.inode)),
                                     std::to_string(r.judged.size),
                                     std::to_string(r.judged.mtime_seconds),
                                     std::to_string(r.judged.mtime_nanoseconds),
                                     std::to_string(r.judged.born_seconds),
                                     std::to_string(r.judged.born_nanoseconds)};
    if (r.kind == act_kind_t::replace)
        args.push_back(r.content);
    if (r.kind == act_kind_t::move || (r.kind == act_kind_t::remove && !r.to_folder.empty())) {
        args.push_back(r.to_folder);
        args.push_back(r.to_name);
    }
    if (r.kind == act_kind_t::give) {
        args.push_back(std::to_string(r.uid));
        args.push_back(std::to_string(r.gid));
        args.push_back(std::to_string(r.mode));
    }
    return args;
}

act_request_t parse_request(const std::vector<std::string>& args) {
    if (args.size() < 10)
        usage();
    act_request_t r;
    std::size_t extra = 0;
    if (args[0] == "replace") {
        r.kind = act_kind_t::replace;
        extra = 1;
    } else if (args[0] == "move") {
        r.kind = act_kind_t::move;
        extra = 2;
    } else if (args[0] == "give") {
        r.kind = act_kind_t::give;
        extra = 3;
    } else if (args[0] != "remove") {
        usage();
    }
    // A remove may name where its backup goes.
    if (r.kind == act_kind_t::remove && args.size() == 12)
        extra = 2;
    if (args.size() != 10 + extra)
        usage();
    r.report = args[1];
    r.path = args[2];
    const auto device = unsigned_decimal(args[3]);
    const auto inode = unsigned_decimal(args[4]);
    const auto size = unsigned_decimal(args[5]);
    const auto seconds = signed_decimal(args[6]);
    const auto nanoseconds = unsigned_decimal(args[7]);
    const auto born_seconds = signed_decimal(args[8]);
    const auto born_nanoseconds = unsigned_decimal(args[9]);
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
    if (r.kind == act_kind_t::replace)
        r.content = args[10];
    if (r.kind == act_kind_t::give) {
        const auto uid = unsigned_decimal(args[10]);
        const auto gid = unsigned_decimal(args[11]);
        const auto mode = unsigned_decimal(args[12]);
        if (!uid || !gid || !mode || *uid >= UINT32_MAX || *gid >= UINT32_MAX || *mode > 07777)
            usage();
        r.uid = static_cast<uint32_t>(*uid);
        r.gid = static_cast<uint32_t>(*gid);
        r.mode = static_cast<uint32_t>(*mode);
    } else if (extra == 2) {
        r.to_folder = args[10];
        r.to_name = args[11];
        if (r.to_folder.empty() || r.to_name.empty() || r.to_name == "." || r.to_name == ".." ||
            r.to_name.find('/') != std::string::npos)
            usage();
    }
    return r;
}

file_identity_t perform(const act_request_t& r, const asker_t& asker, const act_names_t& names) {
    moved_owner_t owner;
    owner.uid = asker.uid;
    owner.gid = asker.gid;
    // What the Quarantine gives its files.
    owner.mode = 0600;
    switch (r.kind) {
    case act_kind_t::give:
        return give_back(r, asker);
    case act_kind_t::replace:
        return replace_entry(
            r.path, r.judged, [&r, &asker](int to) { copy_content_of(r.content, asker, to); }, names);
    case act_kind_t::move: {
        const unique_fd_t to = askers_folder(r.to_folder, asker);
        return move_entry(r.path, r.judged, to.get(), r.to_name, owner, names);
    }
    case act_kind_t::remove:
        break;
    }
    const folder_entry_t entry = walk_to_entry(r.path);
    if (!r.to_folder.empty()) {
        // The backup, whole and the person's, before anything is removed;
        // its name was the person's to record.
        const unique_fd_t to = askers_folder(r.to_folder, asker);
        copy_options_t options;
        options.give_to = owner;
        copy_judged(entry.folder.get(), entry.name, r.judged, to.get(), r.to_name, options);
    }
    remove_judged(entry.folder.get(), entry.name, r.judged, names);
    return r.judged;
}

} // namespace fileact
