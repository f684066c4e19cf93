#include "fileact/finish_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/decimal.h"
#include "fileact/folder_walk.h"
#include "fileact/identity_words.h"
#include "fileact/private_name.h"
#include "fileact/restore_copy.h"
#include "fileact/roots_own_file.h"
#include "fileact/roots_records.h"
#include "fileact/step_hook.h"

namespace fileact {

const char* const finish_word = "finish";

namespace {

[[noreturn]] void usage() { throw act_failure_t(act_step_t::usage, EINVAL); }

// Five or seven numbers from args[at]; refuses anything else.
file_identity_t identity_in(const std::vector<std::string>& args, std::size_t at, bool born) {
    const boost::optional<file_identity_t> id = identity_at(args, at, born);
    if (!id)
        usage();
    return *id;
}

} // namespace

std::vector<std::string> finish_args(const finish_request_t& r) {
    std::vector<std::string> args = {finish_word, r.report, r.path};
    push_identity(args, r.judged, true);
    if (r.made)
        push_identity(args, *r.made, false);
    else
        args.push_back("none");
    for (const std::string& name : r.names)
        args.push_back(name);
    return args;
}

finish_request_t parse_finish(const std::vector<std::string>& args) {
    if (args.size() < 3 || args[0] != finish_word)
        usage();
    finish_request_t r;
    r.report = args[1];
    r.path = args[2];
    r.judged = identity_in(args, 3, true);
    std::size_t at = 10;
    if (args.size() <= at)
        usage();
    if (args[at] == "none") {
        ++at;
    } else {
        r.made = identity_in(args, at, false);
        at += 5;
    }
    if (args.size() <= at || args.size() - at > most_finish_names)
        usage();
    for (; at < args.size(); ++at) {
        // Only names the earlier action could have told, each once.
        if (!is_private_name(args[at]) || std::find(r.names.begin(), r.names.end(), args[at]) != r.names.end())
            usage();
        r.names.push_back(args[at]);
    }
    return r;
}

namespace {

// A restore cut short (restore_copy.h): PATH is the place, IDENTITY the
// stored entry root made, MADE the new file when the report named it, and
// the one name its private one. What it left there goes; the entry stays
// restorable, or, where the new file has its name at the place already,
// the record is spent (the asking program removes the entry, as the restore
// would have).
bool restore_left(const roots_record_t& record, const finish_request_t& r) {
    const bool placing_as_recorded = !r.made || (record.placing && record.placing->same_content(*r.made));
    // A backup of version 1 names no file root made (perform.cpp).
    const bool stored_as_recorded =
        record.made ? record.made->same_content(r.judged) : record.kind == act_kind_t::remove;
    return record.done && stored_as_recorded && !record.placing_name.empty() && r.names.size() == 1 &&
           r.names[0] == record.placing_name && placing_as_recorded;
}

// The new file named at the place already spent the record; otherwise the
// entry stays restorable.
void finish_restore(roots_records_t& records, const std::string& name, roots_record_t record, int folder,
                    const std::string& entry) {
    const bool placed = holds_placed(folder, entry, record);
    drop_placing(folder, record);
    step_reached("finished");
    if (placed) {
        records.drop(name);
        return;
    }
    record.placing.reset();
    record.placing_name.clear();
    records.rewrite(name, record);
}

} // namespace

void finish_left(const finish_request_t& r, const asker_t& asker, const act_names_t& names) {
    roots_records_t records(asker.uid);
    boost::optional<std::pair<std::string, roots_record_t>> found;
    bool restore = false;
    for (auto& named : records.of_path(r.path)) {
        const roots_record_t& record = named.second;
        if (restore_left(record, r)) {
            found = std::move(named);
            restore = true;
            break;
        }
        const bool made_as_recorded = r.made ? record.made && record.made->same_content(*r.made) : !record.made;
        if (record.done || record.judged != r.judged || !made_as_recorded)
            continue;
        bool all_taken = true;
        for (const std::string& name : r.names)
            all_taken = all_taken && std::find(record.asides.begin(), record.asides.end(), name) != record.asides.end();
        if (all_taken) {
            found = std::move(named);
            break;
        }
    }
    if (!found)
        throw act_failure_t(act_step_t::unrecorded, 0);
    roots_record_t& record = found->second;
    const folder_entry_t entry = walk_to_entry(r.path);
    const int folder = entry.folder.get();
    // The very folder root acted in, not another put at its name since.
    struct stat st;
    if (::fstat(folder, &st) != 0)
        throw act_failure_t(act_step_t::walk, errno);
    if (st.st_dev != record.folder_device || st.st_ino != record.folder_inode)
        throw act_failure_t(act_step_t::interfered, 0);
    if (restore) {
        finish_restore(records, found->first, record, folder, entry.name);
        return;
    }
    for (const std::string& name : r.names) {
        const boost::optional<file_identity_t> id = file_identity_t::of(folder, name);
        if (!id) {
            // Gone already, or no regular file: nothing of the action's.
            if (errno == ENOENT || errno == EINVAL)
                continue;
            throw act_failure_t(act_step_t::open, errno);
        }
        // Compared whole as the earlier steps left it, its owner's: a rename
        // moves nothing of what kept_since compares, and a file made at
        // either's inode number since is neither.
        const bool judged = is_roots_own(folder, name, record.judged, record.uid);
        if (!judged && !(record.made && is_roots_own(folder, name, *record.made, record.uid)))
            continue;
        if (judged) {
            names.aside_chosen(name);
            names.unlinking(name);
        }
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
            throw act_failure_t(act_step_t::remove, errno);
        step_reached("finished");
    }
    // What a later restore needs of a move or a backup stays.
    const bool keep = !record.digest.empty();
    if (keep) {
        record.done = true;
        records.rewrite(found->first, record);
    } else {
        records.drop(found->first);
    }
}

} // namespace fileact
