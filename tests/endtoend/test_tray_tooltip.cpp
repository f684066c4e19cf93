// The tray icon's tooltip end to end, as a user reads it: the pointer rests
// on the icon in the tray and the tooltip GTK shows is compared, pixel for
// pixel, with the tooltip GTK shows for the expected text in a small program
// of the test's own (same theme, same fonts, same drawing).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "desktop.h"
#include "monitor_road.h"
#include "road.h"

namespace {

using endtoend::eventually;
using endtoend::lines;
using endtoend::run;

struct geometry_t {
    int x = 0, y = 0, width = 0, height = 0;
};

geometry_t geometry(const std::string& window) {
    geometry_t g;
    for (const std::string& line : lines(run({"xdotool", "getwindowgeometry", "--shell", window}))) {
        int value = 0;
        if (std::sscanf(line.c_str(), "X=%d", &value) == 1)
            g.x = value;
        else if (std::sscanf(line.c_str(), "Y=%d", &value) == 1)
            g.y = value;
        else if (std::sscanf(line.c_str(), "WIDTH=%d", &value) == 1)
            g.width = value;
        else if (std::sscanf(line.c_str(), "HEIGHT=%d", &value) == 1)
            g.height = value;
    }
    return g;
}

std::string name_of(const std::string& window) {
    const std::vector<std::string> name = lines(run({"xdotool", "getwindowname", window}));
    return name.empty() ? "" : name.front();
}

// The shown windows of a program (by the name its windows carry in their
// class), those with this name only when one is given.
std::vector<std::string> shown(const std::string& program, const std::string& name = "") {
    std::vector<std::string> out;
    for (const std::string& id : lines(run({"xdotool", "search", "--onlyvisible", "--classname", program})))
        if (name.empty() || name_of(id) == name)
            out.push_back(id);
    return out;
}

// The pointer comes to rest on the middle of the window, as a hand moves it.
void rest_pointer_on(const std::string& window) {
    const geometry_t g = geometry(window);
    run({"xdotool", "mousemove", std::to_string(g.x + g.width / 2 - 1), std::to_string(g.y + g.height / 2 - 1)});
    run({"xdotool", "mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)});
}

class EndToEndTray : public endtoend::monitor_road_t {
protected:
    // The monitor as it runs for a user: a main process and the user's
    // process, which can stop on its own.
    EndToEndTray() : monitor_road_t({"--user-process"}) {}

    // The window's picture (a PPM file's bytes: its size and its pixels).
    std::string picture(const std::string& window) {
        const std::string file = home_.path + "/window.ppm";
        std::remove(file.c_str());
        run({"import", "-window", window, file});
        return pel_test::read_file(file);
    }

    // The picture of the tooltip a program shows (a shown window without a
    // title of its own carries the program's name), once two looks in a row
    // agree; "" when none showed.
    std::string tooltip_picture(const std::string& program, const std::string& except = "") {
        std::string last, now;
        eventually([&] {
            std::string tip;
            for (const std::string& id : shown(program, program))
                if (id != except)
                    tip = id;
            now = tip.empty() ? "" : picture(tip);
            const bool settled = !now.empty() && now == last;
            last = now;
            return settled;
        });
        return now;
    }

    // What GTK shows as the tooltip of this text.
    std::string reference_tooltip(const std::string& text) {
        endtoend::process_t reference({KAVEX_TOOLTIP_REFERENCE, text});
        std::string window;
        eventually([&] {
            const std::vector<std::string> ids = shown("tooltip_reference");
            window = ids.empty() ? "" : ids.front();
            return !window.empty();
        });
        if (window.empty())
            return "";
        rest_pointer_on(window);
        const std::string shot = tooltip_picture("tooltip_reference", window);
        run({"xdotool", "mousemove", "640", "512"});
        return shot;
    }

    // The program's icon in the tray: its smallest shown window with the
    // product's name (the main window is hidden in the tray).
    std::string tray_icon() {
        std::string icon;
        eventually([&] {
            int smallest = 0;
            for (const std::string& id : shown("kavex-pel", "Kavex for Linux")) {
                const geometry_t g = geometry(id);
                if (icon.empty() || g.width * g.height < smallest) {
                    icon = id;
                    smallest = g.width * g.height;
                }
            }
            return !icon.empty();
        });
        return icon;
    }

    void fresh_bases() {
        const std::string bases = home_.kavex_dir() + "/bases";
        ::mkdir(bases.c_str(), 0700);
        write(bases + "/base001.vdb", "bases");
        write(bases + "/timestamp", std::to_string(std::time(nullptr)) + "\n");
    }
};

// The monitor's user process stops and the monitor says so: the tooltip,
// read with the pointer resting on the icon, turns from the product's name
// into "Warlin Guard is not running".
TEST_F(EndToEndTray, MonitorStatusChangeRewritesTheTooltip) {
    ASSERT_TRUE(monitor_.ready);
    with_monitor({});
    fresh_bases();
    const std::string all_ok = reference_tooltip("Kavex for Linux");
    const std::string stopped = reference_tooltip("Warlin Guard is not running");
    ASSERT_FALSE(all_ok.empty()) << "no reference tooltip";
    ASSERT_FALSE(stopped.empty()) << "no reference tooltip";
    ASSERT_NE(all_ok, stopped);
    start();

    const std::string icon = tray_icon();
    ASSERT_FALSE(icon.empty()) << "no icon in the tray";
    rest_pointer_on(icon);
    EXPECT_TRUE(eventually([&] { return tooltip_picture("kavex-pel") == all_ok; })) << "the tooltip is not the name";

    // The user's process ends; nothing else tells the program while its
    // window is hidden.
    const pid_t user = std::atoi(pel_test::read_file(monitor_.pid_path).c_str());
    ASSERT_LT(0, user);
    ::kill(user, SIGTERM);
    ASSERT_TRUE(eventually([&] { return !pel_test::exists(monitor_.pid_path); }));
    EXPECT_EQ(all_ok, tooltip_picture("kavex-pel"));

    // The monitor says its status changed; the tooltip under the resting
    // pointer follows.
    ASSERT_EQ("no reply", send({"warlin_status_changed"}));
    EXPECT_TRUE(eventually([&] { return tooltip_picture("kavex-pel") == stopped; }))
        << "the tooltip does not say that the monitor is not running";
    stop_and_expect_saved();
}

} // namespace
