// What a start finds in the folder of the actions' records beside them: the
// file of a record whose write was cut short, under the name the writer
// gave it (a private name of the folder; in earlier versions the record's
// own name and a temporary suffix), goes; anything else put there, a file
// of the person's or a link, stays, and so does every record.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "base/file_util.h"
#include "base/folder_names.h"
#include "threats/action_records.h"
#include "threats/actions_env.h"

using kavex_test::actions_fixture_t;
using kavex_test::names_in;
using kavex_test::other_uid;

namespace {

TEST(LeftActionRecords, OnlyTheTemporaryFilesOfTheRecordsWriterGo) {
    actions_fixture_t f;
    const std::string actions = f.home() + "/.kavex/tmp/actions";
    f.make_dir(actions, other_uid, 0700);
    const std::string docs = f.writable() + "/notes.txt";
    f.make_file(docs, "the person's notes\n", other_uid, 0644);
    for (const char* name : {"action.abcdefABCDEF", ".kavex-pel.abcdefABCDEF", "action.abcdefABCDEF.tmp.Ab12Cd",
                             "thesis.txt", "action.abcdefABCDEF.tmp.Ab12C", "kavex-pel.Ab12Cd"})
        f.make_file(actions + "/" + name, "written\n", other_uid, 0600);
    ASSERT_EQ(0, ::symlink(docs.c_str(), (actions + "/notes.txt").c_str()));

    const auto out = f.run([] {
        const auto names = pel_actions::left_actions();
        for (const std::string& name : names ? *names : std::vector<std::string>{"<refused>"})
            pel_actions::env().journal(pel::notify::info, "listed " + name);
    });
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(
        (std::vector<std::string>{"journal " + std::to_string(pel::notify::info) + " listed action.abcdefABCDEF"}),
        out.events);
    EXPECT_EQ((std::vector<std::string>{"action.abcdefABCDEF", "action.abcdefABCDEF.tmp.Ab12C", "kavex-pel.Ab12Cd",
                                        "notes.txt", "thesis.txt"}),
              names_in(actions));
    EXPECT_EQ("written\n", read_text(actions + "/thesis.txt"));
    EXPECT_EQ("the person's notes\n", read_text(docs));
}

} // namespace
