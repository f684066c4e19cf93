#pragma once
// A home of the running program as an ordinary user whose per-user
// temporary folder holds copies an earlier run kept because the Quarantine
// could not take them, laid out as the program lays them: each copy in its
// folder, with its record in "kept".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <boost/optional.hpp>

#include "as_the_person.h"
#include "threats/kept_copy_record.h"
#include "user_engine_home.h"

namespace app_test {

struct kept_home_t {
    kept_home_t() {
        ::mkdir(tmp().c_str(), 0700);
        ::mkdir(kept().c_str(), 0700);
        ::mkdir(docs().c_str(), 0755);
    }
    // The paths as the program reaches them, without a link on the way.
    std::string tmp() const { return real + "/.kavex/tmp"; }
    std::string kept() const { return tmp() + "/kept"; }
    std::string docs() const { return real + "/docs"; }
    std::string store() const { return real + "/.kavex/quarantine"; }

    // What each copy holds.
    static constexpr const char* kept_content = "head KAVEX-TEST-INFECTED tail\n";

    // A backup of docs/`name` kept in kept.`id`/, or a file a move took out
    // of docs/ left in kavex-pel-moved.`id`/; returns where it waits. With
    // `looked`, the record holds the copy's look, as this version writes it.
    std::string keep(const std::string& id, const std::string& name, bool backup, time_t time,
                     bool looked = false) const {
        const std::string folder = backup ? kept() + "/kept." + id : tmp() + "/kavex-pel-moved." + id;
        ::mkdir(folder.c_str(), 0700);
        const std::string at = folder + "/" + name;
        std::ofstream(at) << kept_content;
        pel_actions::kept_copy_t copy;
        copy.time = time;
        copy.original_name = docs() + "/" + name;
        copy.quarantine_name = at;
        copy.state = backup ? "temp" : "";
        copy.mode = 0100644;
        copy.report = copy.original_name + " infected with Test.Kavex.Virus\n";
        boost::optional<pel_actions::kept_look_t> look;
        struct stat st {};
        if (looked && ::stat(at.c_str(), &st) == 0) {
            look.emplace();
            look->size = static_cast<uint64_t>(st.st_size);
            look->mtime_seconds = st.st_mtim.tv_sec;
            look->mtime_nanoseconds = st.st_mtim.tv_nsec;
        }
        std::ofstream(kept() + "/kept." + id + ".info") << pel_actions::kept_copy_text(copy, look);
        return at;
    }

    user_engine_home_t home{{}};
    const std::string real = std::filesystem::canonical(home.path).string();
};

// The program as the person from its start, the home theirs.
inline std::function<void()> as_the_person(const kept_home_t& h, const std::function<void()>& after = {}) {
    return [&h, after] {
        give_to_user(h.home.path);
        if (after)
            after();
        become_the_person(h.home.path);
    };
}

} // namespace app_test
