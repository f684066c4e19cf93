// Peers of the person on the running program's command socket, the program
// running as that person: peers that trickle their commands, or fill every
// connection with large ones, hold back neither a notice of the monitor nor
// a second start's scan; those that trickle are let go for their pace, long
// before the deadline of a whole command.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "as_the_person.h"
#include "base/values.h"
#include "pel_program.h"
#include "scanner/pel_scanner.h"
#include "sockets/ipc_command.h"
#include "sockets/server_limits.h"
#include "threat_popup.h"
#include "trickling_peers.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using pel_test::exit_code;
using pel_test::read_file;

const std::size_t peer_count = 20;

// Peers that trickle short commands, and as many peers as the program keeps
// connections whose commands go past the size of a short one: the notice
// is served while every trickling peer still holds its connection, and
// while those of the large commands that the program took on hold theirs.
TEST(TricklingPeers, LetAMonitorNoticeThroughToItsPopUp) {
    const kavex::ipc::server_limits_t limits;
    const struct {
        const char* what;
        trickle_t how;
        std::size_t count;
        // How many still hold their connections at least once the notice
        // was served.
        std::size_t holding;
        // Each is let go for its pace, soon after.
        bool let_go;
    } rows[] = {
        {"short commands", short_trickle, peer_count, peer_count, true},
        // A waiting one is never let go; those read may be, for their pace,
        // on a machine too busy to send for them.
        {"large commands on every connection", large_trickle, limits.max_connections,
         limits.max_large_commands - limits.max_large_reads, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        user_engine_home_t home({});
        // The monitor's settings ask the person about an infected file.
        std::ofstream(home.kavex_dir() + "/kavex-warlin.conf", std::ios::app) << "InfectedFiles = report\n";
        const std::string threat = home.path + "/threat.com";
        write_file(threat, "virus");
        give_to_user(home.path);
        EXPECT_TRUE(app_passes(
            home.path, {"--tray"},
            [&] {
                const std::string socket = pel::values::pel_socket();
                trickling_peers_t peers(socket, row.count, row.how);
                ASSERT_EQ(row.count, peers.count());
                const int notice = cmdtest::raw_connect(socket);
                ASSERT_GE(notice, 0);
                cmdtest::send_text(notice,
                                   kavex::ipc::to_archive(kavex::ipc::command_t("notify")("threat", "1")(
                                       "report", threat + " infected with EICAR")("path", threat)("noncurable", "no")));
                ::shutdown(notice, SHUT_WR);
                // The program closes the connection once the notice's job is
                // queued.
                const bool served = cmdtest::peer_closes(notice);
                const std::size_t still = peers.connected();
                ::close(notice);
                EXPECT_TRUE(served);
                EXPECT_LE(row.holding, still) << "the notice waited for peers to be let go";
                EXPECT_TRUE(popup_for(threat));
                if (row.let_go) {
                    EXPECT_TRUE(peers.all_closed());
                }
            },
            [&] { become_the_person(home.path); }));
    }
}

// A second start's scan of thousands of files, handed over in commands of a
// megabyte, as the program reads them beside peers that hold all but one of
// the large commands it reads at once and send at the pace it asks for:
// each holds its connection for more than a minute, however long the second
// start takes on a busy machine, and the scan is taken while they do.
TEST(TricklingPeers, LetASecondStartsLargeScanThrough) {
    const std::size_t readers = kavex::ipc::server_limits_t().max_large_reads - 1;
    user_engine_home_t home({});
    const std::string dir = home.path + "/picked";
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
    std::vector<std::string> args = {"--scan"};
    for (std::size_t i = 0; i < 6000; ++i) {
        args.push_back(dir + "/" + std::to_string(i) + "-" + std::string(190, 'n'));
        write_file(args.back(), "nothing to see\n");
    }
    give_to_user(home.path);
    EXPECT_TRUE(app_passes(
        home.path, {"--tray"},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            trickling_peers_t peers(pel::values::pel_socket(), readers, large_trickle);
            ASSERT_EQ(readers, peers.count());
            // The second start ends once the program has taken its last
            // command.
            pel_test::pel_program_t second(home.path, args);
            const int status = second.wait_exit();
            const std::size_t still = peers.connected();
            EXPECT_EQ(0, exit_code(status)) << second.output().substr(0, 2000);
            EXPECT_EQ(readers, still) << "the scan waited for peers to be let go";
            EXPECT_TRUE(run_until([&] {
                const std::string requests = read_file(home.requests());
                return requests.find(args[1]) != std::string::npos && requests.find(args.back()) != std::string::npos;
            }));
            pel::pel_scanner->stop();
        },
        [&] { become_the_person(home.path); }));
}

} // namespace
