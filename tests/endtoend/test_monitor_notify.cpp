// The on-access monitor's notifications end to end: the stand-in monitor
// runs for this user and speaks to the program's command socket as the
// monitor does; what happens is judged by the windows, the files, the
// monitor's own record and what the program keeps.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "desktop.h"
#include "road.h"
#include "monitor_road.h"
#include "warlin_stand_in.h"

namespace {

using endtoend::display_t;
using endtoend::eventually;

const char popup_title[] = "^Kavex for Linux - Warlin Guard$";

using EndToEndMonitor = endtoend::monitor_road_t;

mode_t mode_of(const std::string& path) {
    struct stat st = {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The quarantine's entries: each file with its "__file_info" beside it.
std::vector<std::string> quarantine_entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& name : endtoend::lines(endtoend::run({"ls", "-A", dir})))
        if (!name.empty())
            names.push_back(name);
    return names;
}

TEST_F(EndToEndMonitor, MonitorNotifyMovesToQuarantine) {
    ASSERT_TRUE(monitor_.ready);
    with_monitor({"InfectedFiles = move"});
    const std::string path = marked_file("download.exe");
    start();

    ASSERT_EQ("no reply", notify(path));
    ASSERT_TRUE(eventually([&] { return !pel_test::exists(path); })) << "the file was not moved";
    // The file leaves its path for a folder of the program's own first, and
    // is stored from there a moment later.
    const std::string quarantine = home_.kavex_dir() + "/quarantine";
    EXPECT_TRUE(eventually([&] { return quarantine_entries(quarantine).size() == 2; }));
    const std::vector<std::string> entries = quarantine_entries(quarantine);
    ASSERT_EQ(2u, entries.size()) << endtoend::run({"ls", "-la", quarantine});
    for (const auto& name : entries)
        EXPECT_EQ(0600u, mode_of(quarantine + "/" + name)) << name;
    EXPECT_TRUE(entries[0] + "__file_info" == entries[1] || entries[1] + "__file_info" == entries[0]);
    EXPECT_TRUE(display_t::windows(popup_title).empty()) << "an automatic action asks nothing";

    // The monitor's own reports and messages are kept in the journal.
    ASSERT_EQ("no reply", send({"report", "timestamp=1700000000", "action=6",
                                "report=/srv/share/old.doc infected with EICAR", "filename=/srv/share/old.doc"}));
    ASSERT_EQ("no reply", warlin_test::send_command({"--send-message", "local:" + command_socket(), "Warlin Guard",
                                                     "%s started", "Warlin Guard"}));
    // Commands are served in order: once the window this last one asks for
    // shows, the ones before it were handled.
    ASSERT_EQ("no reply", send({"show"}));
    EXPECT_FALSE(display_t::wait_window("^Kavex for Linux$").empty());
    stop_and_expect_saved();

    const std::string journal = kept(".journal");
    for (const std::string& line : {path + " - moved to Quarantine", std::string("/srv/share/old.doc removed"),
                                    std::string("Warlin Guard started")})
        EXPECT_NE(std::string::npos, journal.find(line)) << line << "\n" << journal;
    EXPECT_NE(std::string::npos, kept(".results").find(path));
}

TEST_F(EndToEndMonitor, MonitorNotifyAsksAndCures) {
    ASSERT_TRUE(monitor_.ready);
    with_monitor({"InfectedFiles = report"});
    const std::string first = marked_file("letter.doc");
    const std::string second = marked_file("song.mp3");
    start();

    // Return presses the default button: the first row, cure, applied by the
    // daemon, which sends the cured bytes back.
    ASSERT_EQ("no reply", notify(first));
    std::string popup = display_t::wait_window(popup_title);
    ASSERT_FALSE(popup.empty()) << "no question for " << first;
    display_t::keys(popup, {"Return"});
    EXPECT_TRUE(eventually([&] { return pel_test::read_file(first) == "head  tail"; })) << pel_test::read_file(first);
    EXPECT_TRUE(eventually([] { return display_t::windows(popup_title).empty(); }));

    // The box for every threat of this kind, ticked from the keyboard: the
    // choice is remembered in the monitor's settings and the monitor is told
    // to read them again.
    ASSERT_EQ("no reply", notify(second));
    popup = display_t::wait_window(popup_title);
    ASSERT_FALSE(popup.empty()) << "no question for " << second;
    display_t::keys(popup, {"shift+Tab", "space", "Tab", "Return"});
    const std::string conf = home_.kavex_dir() + "/kavex-warlin.conf";
    EXPECT_TRUE(eventually([&] { return pel_test::read_file(conf).find("InfectedFiles = cure") != std::string::npos; }))
        << pel_test::read_file(conf);
    EXPECT_TRUE(eventually([&] { return pel_test::read_file(second) == "head  tail"; }));
    stop_and_expect_saved();

    const std::vector<std::string> record = monitor_record();
    EXPECT_NE(record.end(), std::find(record.begin(), record.end(), "reload"));
    const std::string journal = kept(".journal");
    for (const auto& path : {first, second})
        EXPECT_NE(std::string::npos, journal.find(path + " - cured")) << journal;
}

} // namespace
