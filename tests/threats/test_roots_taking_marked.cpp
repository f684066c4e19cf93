// A backup that waited for the next start goes into the Quarantine marked
// as taken by root only where root's program made it in a remove that was
// done: root's own record of a remove it never did allows no restore, and
// the person's own backup is none of root's.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "actions_fixture.h"
#include "base/path_utils.h"
#include "quarantine/quarantine.h"
#include "threats/action_records.h"
#include "threats/file_act_paths.h"
#include "threats/kept_copies.h"
#include "threats/left_scratch_files.h"

using kavex_test::actions_fixture_t;
using kavex_test::other_uid;

namespace {

struct row_t {
    const char* name;
    bool as_root;
    // The remove was done: the rows say "removed".
    bool done;
    bool marked;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

class RootsTakingMarked : public ::testing::TestWithParam<row_t> {};

TEST_P(RootsTakingMarked, OnlyOnTheBackupOfARemoveRootDid) {
    const row_t& row = GetParam();
    actions_fixture_t f;
    const std::string path = f.root_owned() + "/a.bin";
    const auto out = f.run([&] {
        pel_actions::action_record_t record;
        record.as_root = row.as_root;
        record.result = pel::file_result_t(path, pel::file_result_t::src_scanner, path + " infected with X\n", 1,
                                           kavex::ipc::action_status_nothing);
        record.mode = 0100640;
        record.uid = other_uid;
        record.gid = other_uid;
        record.request.kind = fileact::act_kind_t::remove;
        record.request.path = path;
        record.request.owner = fileact::file_owner_t{other_uid, other_uid};
        record.backup = pel_utils::base_name(pel_actions::unused_tmp_name(pel_actions::scratch_prefix));
        if (row.as_root) {
            record.request.to_folder = pel_actions::reachable_tmp_dir();
            record.request.to_name = record.backup;
        } else {
            record.aside = ".kavex-pel.abcdefABCDEF";
        }
        pel_actions::told_t told;
        told.text = row.done ? path + " - removed" : "cannot remove " + path;
        told.time = 1700000000;
        if (row.done)
            told.status = kavex::ipc::action_status_removed;
        record.told = told;
        actions_fixture_t::make_file(pel_actions::backup_path(record), "virus", other_uid, 0600);
        // A backup has the judged file's size and time of change.
        record.request.judged = *pel::file_identity_t::of(pel_actions::backup_path(record));
        const std::string name = pel_actions::write_new_action(record);
        pel_actions::keep_waiting_copies(name, record);
    });
    ASSERT_TRUE(out.finished);
    const uint32_t unchanged = static_cast<uint32_t>(-1);
    const auto entries = pel::quarantine_t(f.store(), unchanged, unchanged, unchanged).get_file_list();
    ASSERT_EQ(1u, entries.size()) << ::testing::PrintToString(out.events);
    EXPECT_EQ(path, entries[0]->status.original_name);
    EXPECT_EQ("temp", entries[0]->status.state);
    EXPECT_EQ(row.marked, entries[0]->status.taken_by_root);
}

INSTANTIATE_TEST_SUITE_P(Table, RootsTakingMarked,
                         ::testing::Values(row_t{"roots_remove_done", true, true, true},
                                           row_t{"roots_remove_not_done", true, false, false},
                                           row_t{"persons_remove_done", false, true, false}),
                         [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

} // namespace
