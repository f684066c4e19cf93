#pragma once
// In the running program: files reported as threats by the scanner, without
// backups, then the program the person's (an ordinary user, other_uid), as
// the tests of root's question begin.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_child.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "user_engine_home.h"

namespace app_test {

inline void found_as_the_person(const user_engine_home_t& home, const std::vector<std::string>& paths) {
    ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
    pel::pel_main()->conf()->QuarantineKeep = false;
    for (const std::string& path : paths)
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
    ASSERT_TRUE(queue_drained());
    give_to_user(home.path);
    ASSERT_EQ(0, setgid(kavex_test::other_uid));
    ASSERT_EQ(0, setuid(kavex_test::other_uid));
}

} // namespace app_test
