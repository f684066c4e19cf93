// Peers of the person on the running program's command socket, the program
// running as that person: twenty peers that trickle their commands hold back
// neither a notice of the monitor nor a second start's scan, and each is let
// go for its pace, long before the deadline of a whole command.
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
#include "threat_popup.h"
#include "trickling_peers.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using pel_test::exit_code;
using pel_test::read_file;

const std::size_t peer_count = 20;

TEST(TricklingPeers, LetAMonitorNoticeThroughToItsPopUp) {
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
            trickling_peers_t peers(socket, peer_count);
            ASSERT_EQ(peer_count, peers.count());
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
            EXPECT_EQ(peer_count, still) << "the notice waited for trickling peers to be let go";
            EXPECT_TRUE(popup_for(threat));
            EXPECT_TRUE(peers.all_closed());
        },
        [&] { become_the_person(home.path); }));
}

// A second start's scan of thousands of files, handed over in commands of a
// megabyte, as the program reads them beside twenty trickling peers.
TEST(TricklingPeers, LetASecondStartsLargeScanThrough) {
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
            trickling_peers_t peers(pel::values::pel_socket(), peer_count);
            ASSERT_EQ(peer_count, peers.count());
            // The second start ends once the program has taken its last
            // command.
            pel_test::pel_program_t second(home.path, args);
            const int status = second.wait_exit();
            const std::size_t still = peers.connected();
            EXPECT_EQ(0, exit_code(status)) << second.output().substr(0, 2000);
            EXPECT_EQ(peer_count, still) << "the scan waited for trickling peers to be let go";
            EXPECT_TRUE(run_until([&] {
                const std::string requests = read_file(home.requests());
                return requests.find(args[1]) != std::string::npos && requests.find(args.back()) != std::string::npos;
            }));
            EXPECT_TRUE(peers.all_closed());
            pel::pel_scanner->stop();
        },
        [&] { become_the_person(home.path); }));
}

} // namespace
