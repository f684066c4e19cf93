#pragma once
// The running program as the person (an ordinary user, uid other_uid) from
// its start: run_app's `before_init`, after the test gave the person their
// home.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app_child.h"
#include "pel_program.h"
#include "threats/actions_fixture.h"

namespace app_test {

inline void become_the_person(const std::string& home) {
    // The display's key, which only root may read, for the person.
    const char* key = std::getenv("XAUTHORITY");
    if (key) {
        const std::string own = home + "/.Xauthority";
        std::ofstream(own) << pel_test::read_file(key);
        if (::chown(own.c_str(), kavex_test::other_uid, kavex_test::other_uid) != 0)
            _exit(body_failed);
        setenv("XAUTHORITY", own.c_str(), 1);
    }
    if (::setgroups(0, nullptr) != 0 || ::setgid(kavex_test::other_uid) != 0 || ::setuid(kavex_test::other_uid) != 0)
        _exit(body_failed);
}

} // namespace app_test
