// The sound player: the sound switch, the hours, one sound a second, the
// user's command with the file as one argument, and GStreamer into a sink
// that needs no sound device.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/reaper_fixture.h"
#include "base/pel_error.h"
#include "base/temp_dir.h"
#include "conf/conf_opt_value.h"
#include "windows/gst_sound.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "sounds_page.h"

using kavex_test::log_capture;
using kavex_test::sound_env_t;
using kavex_test::sounds_page_t;

namespace {

const char* const gstreamer = "libgstreamer-1.0.so.0";
const char* const bell = "/usr/share/sounds/freedesktop/stereo/bell.oga";
const char* const no_library = "libkavex-no-gstreamer.so.0";

bool logged(const log_capture& log, unsigned long priority, const std::string& text) { return log.has(priority, text); }

// Every line logged; a test that expects silence compares with none.
std::vector<std::string> all_lines(const log_capture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
        out.push_back(std::to_string(l.first) + " " + l.second);
    return out;
}

// A stand-in for the user's sound command: each run leaves a file of its own
// with a time stamp, its argument count and its arguments, one per line.
class recorder_t {
public:
    recorder_t() {
        write_text(path(),
                   "#!/bin/sh\n"
                   "out=\"$(dirname \"$0\")/call.$$\"\n"
                   "{ date +%s.%N; echo \"count $#\"; for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; }"
                   " > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
        chmod(path().c_str(), 0755);
    }
    std::string path() const { return dir / "recorder"; }
    std::string folder() const { return dir.path(); }

    // The contents of every finished call, in no particular order.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        DIR* d = opendir(dir.path().c_str());
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.compare(0, 5, "call.") == 0 && name.find(".tmp") == std::string::npos)
                out.push_back(read_text(dir / name));
        }
        closedir(d);
        return out;
    }
    // The argument lines of a call (its time stamp left out).
    static std::string args(const std::string& call) { return call.substr(call.find('\n') + 1); }

private:
    temp_dir_t dir;
};

class SoundPlayer : public kavex_test::reaper_fixture {
protected:
    void SetUp() override {
        kavex_test::reaper_fixture::SetUp();
        REQUIRE_GTK();
        page.reset(new sounds_page_t);
        page->view.set({"1:1:2:/srv/sounds/threat.oga", "1:0:3:/srv/sounds/failed.oga", "1:1:4:/srv/sounds/update.oga",
                        "0:1:6:/srv/sounds/errors.oga"});
        page->bind_player(env, no_library);
    }
    void TearDown() override {
        page.reset();
        kavex_test::reaper_fixture::TearDown();
    }

    pel::pel_sound_t& player() { return pel::pel_sound_t::instance(); }
    // A try to play shows as the missing library's line.
    static std::string attempt() { return std::string(no_library) + " is not found"; }

    sound_env_t env;
    std::unique_ptr<sounds_page_t> page;
};

} // namespace

TEST_F(SoundPlayer, HoursDecideWhetherAKindPlays) {
    struct case_t {
        int since, to, hour, minute;
        bool plays;
    };
    const case_t cases[] = {
        {22, 6, 23, 30, true}, {22, 6, 6, 0, false}, {22, 6, 5, 59, true},  {22, 6, 21, 59, false},
        {22, 6, 22, 0, true},  {6, 22, 12, 0, true}, {6, 22, 22, 0, false}, {8, 8, 0, 0, true},
        {8, 8, 7, 59, true},   {8, 8, 23, 59, true},
    };
    env.conf.PlaySoundInterval = true;
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::to_string(c.since) + "-" + std::to_string(c.to) + " at " + std::to_string(c.hour) + ":" +
                     std::to_string(c.minute));
        page->bind_player(env, no_library);
        env.conf.PlaySoundSince = c.since;
        env.conf.PlaySoundTo = c.to;
        env.now = sound_env_t::local_time(c.hour, c.minute);
        log_capture log;
        player().play(pel::notify::threat_detected);
        EXPECT_EQ(c.plays, logged(log, LOG_WARNING, attempt()));
        EXPECT_EQ(!c.plays, logged(log, LOG_INFO, "sound is not allowed by time"));
    }
}

TEST_F(SoundPlayer, KindsWithoutASoundAndTheSwitchOffPlayNothingAndLogNothing) {
    log_capture log;
    // Sound ticked off, and a kind the page has no file for.
    player().play(pel::notify::errors);
    player().play(pel::notify::info);
    env.conf.PlaySound = false;
    env.now += 1;
    player().play(pel::notify::threat_detected);
    EXPECT_EQ(std::vector<std::string>(), all_lines(log));
}

TEST_F(SoundPlayer, PlayFileIgnoresTheSwitchAndTheHoursButNotTheRateLimit) {
    env.conf.PlaySound = false;
    env.conf.PlaySoundInterval = true;
    env.conf.PlaySoundSince = 22;
    env.conf.PlaySoundTo = 6;
    env.now = sound_env_t::local_time(12, 0);
    log_capture log;
    player().play_file(bell);
    EXPECT_TRUE(logged(log, LOG_WARNING, attempt()));
}

TEST_F(SoundPlayer, AnEmptyCommandPlaysNothingButUsesUpTheSecond) {
    env.conf.SoundUseCommand = true;
    log_capture log;
    player().play(pel::notify::threat_detected);
    env.conf.SoundUseCommand = false;
    // Same second: dropped, so GStreamer is not even tried.
    player().play(pel::notify::update_required);
    EXPECT_EQ(std::vector<std::string>(), all_lines(log));
    env.now += 1;
    player().play(pel::notify::update_required);
    EXPECT_TRUE(logged(log, LOG_WARNING, attempt()));
}

TEST_F(SoundPlayer, AFailedPlayDoesNotUseUpTheSecond) {
    log_capture log;
    player().play(pel::notify::threat_detected);
    player().play(pel::notify::update_required);
    int tries = 0;
    for (const auto& l : log.lines())
        tries += l.second == attempt();
    // A missing library is reported at every sound.
    EXPECT_EQ(2, tries);
}

TEST(SoundPlayerUnbound, NothingPlaysAndNoKindShowsBeforeInit) {
    // A process of its own, where no test has bound the player yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            log_capture log;
            pel::pel_sound_t::instance().play_file(bell);
            pel::pel_sound_t::instance().play(pel::notify::threat_detected);
            const bool quiet = log.lines().empty() && pel::pel_sound_t::instance().get_notify_map().empty();
            std::exit(quiet ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SoundPlayer, OneSoundASecondWithTheCommand) {
    recorder_t recorder;
    env.conf.SoundUseCommand = true;
    env.conf.SoundCommand = recorder.path();
    player().play(pel::notify::threat_detected);
    player().play(pel::notify::failed_to_check_file);
    env.now += 1;
    player().play(pel::notify::update_required);
    ASSERT_TRUE(kavex_test::run_until([&] { return recorder.calls().size() >= 2; }));
    std::set<std::string> args;
    for (const std::string& call : recorder.calls())
        args.insert(recorder_t::args(call));
    EXPECT_EQ((std::set<std::string>{"count 1\narg /srv/sounds/threat.oga\n", "count 1\narg /srv/sounds/update.oga\n"}),
              args);
}

TEST_F(SoundPlayer, TheCommandGetsTheFileAsOneArgumentWhateverItsName) {
    recorder_t recorder;
    const std::string dir = recorder.folder();
    const std::vector<std::string> names = {
        dir + "/with blanks  and\ttab.oga",     dir + "/it's \"quoted\".oga",
        dir + "/a.oga; touch " + dir + "/ran1", dir + "/$(touch " + dir + "/ran2).oga",
        dir + "/`touch " + dir + "/ran3`.oga",  "-x.oga",
    };
    env.conf.SoundUseCommand = true;
    env.conf.SoundCommand = recorder.path();
    for (const std::string& name : names) {
        env.now += 1;
        player().play_file(name);
    }
    ASSERT_TRUE(kavex_test::run_until([&] { return recorder.calls().size() >= names.size(); }));
    std::set<std::string> expected;
    for (const std::string& name : names)
        expected.insert("count 1\narg " + name + "\n");
    std::set<std::string> got;
    for (const std::string& call : recorder.calls())
        got.insert(recorder_t::args(call));
    EXPECT_EQ(expected, got);
    for (const char* ran : {"/ran1", "/ran2", "/ran3"})
        EXPECT_FALSE(exists_lstat(dir + ran)) << ran;
}

TEST_F(SoundPlayer, ACommandWithArgumentsRunsAsTheSettingsFileGivesItBack) {
    // A command holding a blank comes back from the settings file in double
    // quotes, and quotes of its own escaped; the shell gets it as typed.
    recorder_t recorder;
    const struct {
        std::string stored;
        std::string args;
    } cases[] = {
        {"\"" + recorder.path() + " -q\"", "count 2\narg -q\narg " + std::string(bell) + "\n"},
        {conf_opt_value_t::setting_text(recorder.path() + " \"-a b\" 'c,d'"),
         "count 3\narg -a b\narg c,d\narg " + std::string(bell) + "\n"},
    };
    env.conf.SoundUseCommand = true;
    std::set<std::string> expected;
    for (const auto& c : cases) {
        env.conf.SoundCommand = c.stored;
        env.now += 1;
        player().play_file(bell);
        expected.insert(c.args);
    }
    ASSERT_TRUE(kavex_test::run_until([&] { return recorder.calls().size() >= expected.size(); }));
    std::set<std::string> got;
    for (const std::string& call : recorder.calls())
        got.insert(recorder_t::args(call));
    EXPECT_EQ(expected, got);
}

TEST_F(SoundPlayer, AFailingCommandIsLoggedByItsThread) {
    env.conf.SoundUseCommand = true;
    env.conf.SoundCommand = "false";
    log_capture log;
    player().play_file(bell);
    EXPECT_TRUE(
        kavex_test::run_until([&] { return logged(log, LOG_INFO, "cannot use sound command - exit status 1"); }));
}

TEST_F(SoundPlayer, GStreamerPlaysTheKindsFile) {
    page->view.set({"1:1:2:" + std::string(bell)});
    page->bind_player(env);
    log_capture log;
    player().play(pel::notify::threat_detected);
    EXPECT_TRUE(logged(log, LOG_DEBUG, "gstreamer lib: libgstreamer-1.0.so.0"));
    EXPECT_TRUE(logged(log, LOG_DEBUG, "gst: play: file://" + std::string(bell)));
}

TEST_F(SoundPlayer, AMissingFileIsLoggedAndTriedAgainNextTime) {
    page->bind_player(env);
    log_capture log;
    player().play_file("/srv/no/such/sound.oga");
    EXPECT_TRUE(logged(log, LOG_WARNING, "stat() - No such file or directory"));
    player().play_file(bell);
    EXPECT_TRUE(logged(log, LOG_DEBUG, "gst: play: file://" + std::string(bell)));
}

namespace {

// GStreamer's own view of the playbin's state, waiting for a change in
// progress to end (the bound only turns a hang into a failure).
int settled_state(void* playbin) {
    void* lib = dlopen(gstreamer, RTLD_LAZY);
    EXPECT_TRUE(lib);
    typedef int (*get_state_t)(void*, int*, int*, unsigned long long);
    auto get_state = reinterpret_cast<get_state_t>(dlsym(lib, "gst_element_get_state"));
    int state = 0;
    int pending = 0;
    get_state(playbin, &state, &pending, 120ULL * 1000 * 1000 * 1000);
    dlclose(lib);
    return state;
}

double volume_of(void* playbin) {
    double volume = -1;
    g_object_get(G_OBJECT(playbin), "volume", &volume, NULL);
    return volume;
}

} // namespace

// The sink is given to the first playbin of a process only: each check that
// a sound reaches the playing state runs in a process of its own.
void expect_plays_in_fresh_process(const std::string& file, const std::string& uri) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the test again from its start, temporary folders
    // included, and removes none of them: they are made in this one.
    const temp_dir_t children;
    const tmpdir_inside_t inside(children);
    EXPECT_EXIT(
        {
            log_capture log;
            pel::gst_sound_t player(gstreamer, "fakesink");
            player.play_file(file.c_str());
            if (!log.has(LOG_DEBUG, "gst: play: " + uri))
                std::exit(1);
            std::exit(settled_state(player.playbin()) == 4 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GstSound, PlaysAFreedesktopSoundIntoTheSink) {
    expect_plays_in_fresh_process(bell, "file://" + std::string(bell));
}

TEST(GstSound, NamesWithBlanksAndHashesAreEscaped) {
    temp_dir_t dir;
    const std::string name = dir / "door bell #2 100%.oga";
    std::ifstream in(bell, std::ios::binary);
    std::ofstream(name, std::ios::binary) << in.rdbuf();
    expect_plays_in_fresh_process(name, "file://" + dir.path() + "/door%20bell%20%232%20100%25.oga");
}

TEST(GstSound, VolumeIsClampedAndBadNamesAreRefused) {
    pel::gst_sound_t player(gstreamer, "fakesink");
    player.set_volume(2.5);
    player.play_file(bell);
    EXPECT_DOUBLE_EQ(1.0, volume_of(player.playbin()));
    player.set_volume(-1);
    player.play_file(bell);
    EXPECT_DOUBLE_EQ(0.0, volume_of(player.playbin()));
    player.set_volume(0.25);
    player.play_file(bell);
    EXPECT_DOUBLE_EQ(0.25, volume_of(player.playbin()));
    EXPECT_THROW(player.play_file(""), pel::pel_error_t);
    EXPECT_THROW(player.play_file(nullptr), pel::pel_error_t);
}

TEST(GstSound, ALibraryThatCannotBeOpenedIsNotFound) {
    try {
        pel::gst_sound_t player(no_library);
        ADD_FAILURE() << "opened";
    } catch (const pel::pel_error_t& e) {
        EXPECT_EQ(std::string(no_library) + " is not found", e.what());
    }
}
