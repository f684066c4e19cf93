#pragma once
// The scene of root's program taking a file of another user's (or of root's)
// into the person's folders and giving it back, as the program run as root
// does it: the person's folders (~/.kavex/tmp, the folder a move goes to,
// the Quarantine), a folder with the file, the person's empty report for
// each run, and the requests as the asking program builds them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fileact/act_report.h"
#include "fileact/act_request.h"
#include "fileact/finish_request.h"
#include "fileact_fixture.h"

namespace fileact_test {

// The second user, who owns the file root takes.
constexpr uid_t second_user = 65533;
const std::string taken_content = "#!/bin/sh\necho KAVEX-TEST-INFECTED\n";

// "UID:GID MODE" of the file at the path, "<none>" without one.
inline std::string owner_mode(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "<none>";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
}

inline std::string owned(uid_t uid, const std::string& mode) {
    return std::to_string(uid) + ":" + std::to_string(uid) + " " + mode;
}

struct roots_scene_t {
    // The file `name` of `owner` with `mode` in a folder of `folder_owner`
    // with `folder_mode`; the person's folders are `asker`'s (who asks root,
    // the person unless said), in `persons_top` when given (another file
    // system).
    roots_scene_t(uid_t owner, mode_t mode, uid_t folder_owner, mode_t folder_mode, uid_t asker = person,
                  const std::string& persons_top = "")
        : owner_(owner), asker_(asker), persons_top_(persons_top.empty() ? dir.path() : persons_top) {
        ::chmod(top().c_str(), 0755);
        ::chmod(persons_top_.c_str(), 0755);
        make_dir(tmp(), asker_, 0700);
        make_dir(moved(), asker_, 0700);
        make_dir(quarantine(), asker_, 0700);
        make_dir(folder(), folder_owner, folder_mode);
        add_file("tool", mode);
    }
    // Another file of the owner's in the folder.
    void add_file(const std::string& name, mode_t mode) const {
        make_file(place(name), taken_content, owner_, mode);
        ::chmod(place(name).c_str(), mode);
        set_mtime(place(name), 1000000000, 123456789);
    }

    std::string top() const { return dir.path(); }
    std::string tmp() const { return persons_top_ + "/tmp"; }
    std::string moved() const { return tmp() + "/moved"; }
    std::string quarantine() const { return persons_top_ + "/quarantine"; }
    std::string folder() const { return top() + "/place"; }
    std::string place(const std::string& name = "tool") const { return folder() + "/" + name; }
    std::string stored(const std::string& name = "tool") const { return quarantine() + "/" + name; }
    std::string report() const { return tmp() + "/report"; }

    // Root's program run for the request, with the person's new empty
    // report; the stepping program with `env` and `kept` when given. The
    // report's last line.
    std::string run(fileact::act_request_t r, const std::vector<std::string>& env = {},
                    const std::vector<int>& kept = {}) const {
        new_report();
        r.report = report();
        status =
            env.empty() ? run_program(fileact::request_args(r)) : run_stepping(fileact::request_args(r), env, kept);
        return last_line();
    }
    void new_report() const {
        ::unlink(report().c_str());
        make_file(report(), "", asker_, 0600);
    }
    // Without its line feed.
    std::string last_line() const {
        std::string text = read_text(report());
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        const std::string::size_type end = text.rfind('\n');
        return end == std::string::npos ? text : text.substr(end + 1);
    }
    fileact::act_report_t read_report() const { return fileact::parse_report(read_text(report())); }

    fileact::act_request_t take_request(fileact::act_kind_t kind, const std::string& name) const {
        fileact::act_request_t r;
        r.kind = kind;
        r.path = place(name);
        r.judged = identity(place(name));
        r.owner = owner_of(place(name));
        r.to_folder = kind == fileact::act_kind_t::move ? moved() : tmp();
        r.to_name = kind == fileact::act_kind_t::move ? name : name + ".backup";
        return r;
    }
    // Moved, or removed with a backup, by root, then stored in the
    // Quarantine as the asking program stores it; the report's last line.
    std::string take(fileact::act_kind_t kind, const std::string& name = "tool",
                     const std::vector<std::string>& env = {}, const std::vector<int>& kept = {}) const {
        const fileact::act_request_t r = take_request(kind, name);
        const std::string said = run(r, env, kept);
        ::rename((r.to_folder + "/" + r.to_name).c_str(), stored(name).c_str());
        return said;
    }
    fileact::act_request_t restore_request(uid_t uid, uint32_t mode, const std::string& name = "tool",
                                           const std::string& from = "") const {
        fileact::act_request_t r;
        r.kind = fileact::act_kind_t::restore;
        r.path = from.empty() ? stored(name) : from;
        r.judged = identity(r.path);
        r.to_folder = folder();
        r.to_name = name;
        r.uid = uid;
        r.gid = uid;
        r.mode = mode;
        return r;
    }
    // What the asking program has root's program finish after a run of it
    // on the file at `name` was cut: `judged` and the new file the cut
    // run's report named, with `names` it told.
    fileact::finish_request_t finish_request(const fileact::file_identity_t& judged,
                                             const std::vector<std::string>& names,
                                             const std::string& name = "tool") const {
        fileact::finish_request_t r;
        r.report = report();
        r.path = place(name);
        r.judged = judged;
        r.made = read_report().names.made;
        r.names = names;
        return r;
    }
    fileact::act_request_t give_request(uid_t uid, uint32_t mode, const std::string& name = "tool") const {
        fileact::act_request_t r;
        r.kind = fileact::act_kind_t::give;
        r.path = place(name);
        r.judged = identity(r.path);
        r.uid = uid;
        r.gid = uid;
        r.mode = mode;
        return r;
    }

    temp_dir_t dir;
    // The last run's exit code.
    mutable int status = 0;

private:
    uid_t owner_;
    uid_t asker_;
    std::string persons_top_;
};

} // namespace fileact_test
