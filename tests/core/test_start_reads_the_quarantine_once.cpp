// A start of the running program as an ordinary user, with copies an earlier
// run kept waiting in "kept" beside a Quarantine of entries, reads the
// Quarantine once at most, however many copies wait: none, two, five; two
// backups of one file, alike and kept at the same moment, the first of
// which the second must find in the Quarantine once it is stored there; and
// copies that cannot be stored (another file at their names, a full
// Quarantine, one the person cannot write), which wait on for every start.
// The kernel counts how often each entry's information file is opened
// during the start, whatever opens it. What is stored, told and kept stays
// as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/folder_names.h"
#include "journal/journal.h"
#include "kept_copies_home.h"
#include "opens_of.h"
#include "quarantined.h"
#include "result_lists.h"
#include "small_file_system.h"
#include "threats/kept_copy_record.h"

namespace {

using namespace app_test;
using kavex_test::names_in;

// What keeps the copies from the Quarantine at the start.
enum class hold_t {
    nothing,
    another_file_at_their_names,
    a_full_quarantine,
    an_unwritable_quarantine,
};

struct start_row_t {
    const char* name;
    int copies;
    hold_t hold;
    // Backups of one file, alike to the byte and the time of change, kept
    // at one moment: stored one after the other, the second finds the
    // entry of the first and is that entry.
    bool alike;
};

void PrintTo(const start_row_t& r, std::ostream* os) { *os << r.name; }

const start_row_t start_rows[] = {
    {"no_kept_copy", 0, hold_t::nothing, false},
    {"two_kept_copies", 2, hold_t::nothing, false},
    {"five_kept_copies", 5, hold_t::nothing, false},
    {"two_alike_copies_of_one_file_stored_one_after_the_other", 2, hold_t::nothing, true},
    {"two_copies_with_another_file_at_their_names", 2, hold_t::another_file_at_their_names, false},
    {"two_copies_and_a_full_quarantine", 2, hold_t::a_full_quarantine, false},
    {"two_copies_and_an_unwritable_quarantine", 2, hold_t::an_unwritable_quarantine, false},
};

bool stored_at_the_start(hold_t h) { return h == hold_t::nothing; }

int kept_records(const std::string& kept) {
    const std::vector<std::string> names = names_in(kept);
    return static_cast<int>(std::count_if(names.begin(), names.end(),
                                          [](const std::string& n) { return pel_actions::is_kept_record_name(n); }));
}

int lines_ending_with(const std::string& end) {
    int n = 0;
    for (const auto& m : pel::journal()->get_messages())
        n += m.text.size() >= end.size() && m.text.compare(m.text.size() - end.size(), end.size(), end) == 0;
    return n;
}

class StartReadsTheQuarantineOnce : public ::testing::TestWithParam<start_row_t> {};

} // namespace

TEST_P(StartReadsTheQuarantineOnce, WhateverWaitsInKept) {
    const start_row_t& row = GetParam();
    kept_home_t h;
    small_fs::unmount_t unmount;
    ASSERT_EQ(0, ::mkdir(h.store().c_str(), 0700));
    // One entry is named as the first copy's file is: it is among those a
    // store of that copy may have left.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"report-0.doc", "/elsewhere/report-0.doc"}, {"a.exe", "/elsewhere/a.exe"}, {"b.exe", "/elsewhere/b.exe"}};
    std::vector<std::string> infos;
    for (const auto& e : entries)
        infos.push_back(put_entry(h.store(), e.first, e.second));
    for (int i = 0; i < row.copies; ++i) {
        const std::string name = "report-" + std::to_string(row.alike ? 0 : i) + ".doc";
        const std::string at = h.keep("Kp000" + std::to_string(i), name, true, row.alike ? 1700000000 : 1700000000 + i,
                                      row.hold == hold_t::another_file_at_their_names);
        if (row.alike) {
            const struct timespec times[2] = {{1600000000, 500000000}, {1600000000, 500000000}};
            ASSERT_EQ(0, ::utimensat(AT_FDCWD, at.c_str(), times, 0));
        }
        if (row.hold == hold_t::another_file_at_their_names)
            std::ofstream(at) << "another file of the person's, put at the copy's name\n";
    }
    if (row.hold == hold_t::a_full_quarantine) {
        if (!small_fs::on_small_file_system(h.store()))
            GTEST_SKIP() << "no file system can be mounted here";
        unmount.mounted = h.store();
    }

    std::unique_ptr<opens_of_t> opens;
    const auto hold = [&] {
        if (row.hold == hold_t::a_full_quarantine)
            small_fs::fill_up(h.store());
        if (row.hold == hold_t::an_unwritable_quarantine) {
            // Root's, which the person may read and list, not write.
            ASSERT_EQ(0, ::chown(h.store().c_str(), 0, 0));
            ASSERT_EQ(0, ::chmod(h.store().c_str(), 0755));
            for (const std::string& name : names_in(h.store())) {
                ASSERT_EQ(0, ::chown((h.store() + "/" + name).c_str(), 0, 0));
                ASSERT_EQ(0, ::chmod((h.store() + "/" + name).c_str(), 0644));
            }
        }
        opens.reset(new opens_of_t(infos));
    };
    EXPECT_TRUE(app_passes(
        h.home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            for (const auto& read : opens->counts())
                EXPECT_LE(read.second, 1) << "the start read " << read.first << " " << read.second << " times";
            const int told = lines_ending_with(" is in the Quarantine now");
            EXPECT_EQ(stored_at_the_start(row.hold) ? row.copies : 0, told);
        },
        as_the_person(h, hold)));

    if (stored_at_the_start(row.hold)) {
        EXPECT_EQ(0, kept_records(h.kept()));
        EXPECT_EQ(entries.size() + (row.alike ? std::min(row.copies, 1) : row.copies), quarantined(h.home.path).size());
    } else {
        EXPECT_EQ(row.copies, kept_records(h.kept()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StartReadsTheQuarantineOnce, ::testing::ValuesIn(start_rows),
                         [](const ::testing::TestParamInfo<start_row_t>& info) {
                             return std::string(info.param.name);
                         });
