// A second instance hands its scan paths over as one configuration list value;
// the running instance must get back exactly the paths, whatever they hold.
#include <gtest/gtest.h>

#include <sstream>

#include "conf/conf_opt_value.h"
#include "sockets/ipc_command.h"
#include "sockets/ipc_server.h"
#include "sockets/pel_ipc.h"
#include "tests/core/command_test_support.h"

using kavex::ipc::command_t;

namespace {

// Each path holds something a list encoding could split or mangle: spaces, both kinds of quote,
// commas and a backslash.
const conf_opt_value_t::items_t awkward_paths = {
    "/home/u/My Files/report 2026.pdf", "/tmp/it's \"quoted\"", "/tmp/a,b,c", "/tmp/back\\slash", "/tmp/plain",
};

} // namespace

TEST(ScanPaths, EncodedListIsWrittenAsOneValue) {
    const std::string value = conf_opt_value_t::get_string_from_vector(awkward_paths);
    std::ostringstream out;
    // The whole encoded list goes out as the single "args" value, written after its length, so
    // commas inside the paths cannot break it into several values.
    out << command_t("scan")("args", value);
    EXPECT_EQ("22 serialization::archive 9 4 scan 0 0 1 0 0 0 4 args " + std::to_string(value.size()) + " " + value +
                  "\n",
              out.str());
}

TEST(ScanPaths, PathsSurviveTheTripToTheRunningInstance) {
    cmdtest::temp_dir_t dir;
    const std::string address = "local:" + (dir / "cmd");
    cmdtest::mailbox_t received;
    kavex::ipc::server_t server(address);
    server.listen(
        [&](boost::shared_ptr<std::iostream> s) {
            // The handler reads one command from the accepted stream and hands its "args" value to
            // the mailbox for the test to take.
            command_t cmd;
            *s >> cmd;
            received.put(cmd["args"]);
        },
        0600);
    kavex::ipc::pel_ipc_t(address, 100).scan(conf_opt_value_t::get_string_from_vector(awkward_paths));
    // Decoded back, the list must equal the original item for item, in order.
    EXPECT_EQ(awkward_paths, conf_opt_value_t::get_vector_from_string(received.take()));
}
