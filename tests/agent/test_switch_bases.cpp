// The switch between the user's own virus bases and the system's, on a
// temporary home and the staged system bases and engine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "agent/switch_bases.h"
#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/temp_dir.h"
#include "base/values.h"
#include "conf/scanner_conf.h"
#include "kavex_test_paths.h"
#include "log_capture.h"

namespace {

// These are the staged system bases and engine; the first test checks that pel::values returns
// these same paths, and later tests compare the configuration and link targets against them.
const std::string sys_bases = KAVEX_STAGING_ROOT "/var/kavex/bases";
const std::string sys_engine = KAVEX_STAGING_ROOT "/var/kavex/lib/kavex32.dll";

// readlink writes no terminator, so the string is built from the returned length. A failure, such
// as a missing path or a non-link, gives an empty string that no expected target equals.
std::string link_target(const std::string& path) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// Uses lstat rather than stat, so a symlink to a regular file does not count as a file; this is
// what separates link.vdb from the real base files.
bool is_file(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A home with the user's own bases and engine, and a configuration naming
// the given bases pattern and engine.
struct home_t {
    // Points HOME at the temporary home before anything is created, so pel::values::bases()
    // resolves inside it.
    home_t() {
        env.set("HOME", home.path());
        mkdir(kavex.c_str(), 0700);
        mkdir(bases.c_str(), 0700);
        // Each entry tests one deletion rule: a.vdb and b.vdb are plain base files, notes.txt
        // lacks the suffix, and .hidden.vdb starts with a dot.
        for (const char* name : {"a.vdb", "b.vdb", "notes.txt", ".hidden.vdb"})
            write_text(bases + "/" + name, std::string("user ") + name);
        // A directory and a symlink that both match *.vdb but are not regular files; the link
        // points outside the bases so its target can be checked afterwards.
        mkdir((bases + "/dir.vdb").c_str(), 0700);
        write_text(home / "elsewhere.vdb", "not in the bases");
        symlink((home / "elsewhere.vdb").c_str(), (bases + "/link.vdb").c_str());
        write_text(kavex + "/kavex32.dll", "user engine");
    }

    // Overwrites the whole ini on each call; the Scanner VirusBase stays fixed so tests can
    // confirm that switching changes only the Daemon entries.
    void configure(const std::string& virus_base, const std::string& engine) {
        write_text(ini, "#version: 2\n[Daemon]\nEnginePath = " + engine + "\nVirusBase = " + virus_base +
                            "\nSocket = " + kavex + "/.daemon\n[Scanner]\nVirusBase = /scanner/own/*.vdb\n");
    }

    // Parses the ini afresh on each call, so it shows what switch_bases last wrote.
    pel::scanner_conf_t conf() const {
        pel::scanner_conf_t c;
        c.init_config(ini);
        return c;
    }

    // Members initialize in declaration order, so home must stay ahead of kavex, bases and ini,
    // which are built from its path.
    temp_dir_t home;
    env_guard_t env;
    const std::string kavex = home / ".kavex";
    const std::string bases = kavex + "/bases";
    const std::string ini = kavex + "/kavex32.ini";
};

} // namespace

TEST(SwitchBases, TheStagedValuesAreTheOnesSwitchedTo) {
    home_t h;
    EXPECT_EQ(sys_bases, pel::values::sys_bases());
    EXPECT_EQ(sys_engine, pel::values::sys_kavex_dll());
    EXPECT_EQ(h.bases, pel::values::bases());
}

TEST(SwitchBases, ToCentralProtectionDeletesOnlyTheUsersBaseFiles) {
    // The directory may be named through a dot or a trailing slash.
    for (const std::string pattern : {"/bases/*.vdb", "/./bases/*.vdb", "//bases//*.vdb"}) {
        home_t h;
        SCOPED_TRACE(pattern);
        h.configure(h.kavex + pattern, h.kavex + "/kavex32.dll");
        kavex_test::log_capture log;
        // true switches to central protection: the Daemon entries move to the system bases and
        // engine, and the user's regular *.vdb files without a leading dot are deleted.
        pel::switch_bases(h.ini, true);

        const pel::scanner_conf_t conf = h.conf();
        EXPECT_EQ(sys_bases + "/*.vdb", conf.daemon_virus_base);
        EXPECT_EQ(sys_engine, conf.daemon_engine_path);
        EXPECT_EQ("/scanner/own/*.vdb", conf.scanner_virus_base);
        EXPECT_FALSE(exists_lstat(h.bases + "/a.vdb"));
        EXPECT_FALSE(exists_lstat(h.bases + "/b.vdb"));
        // Not base files: kept. A link is not a file of ours either.
        EXPECT_TRUE(is_file(h.bases + "/notes.txt"));
        EXPECT_TRUE(is_file(h.bases + "/.hidden.vdb"));
        EXPECT_TRUE(exists_lstat(h.bases + "/dir.vdb"));
        EXPECT_TRUE(exists_lstat(h.bases + "/link.vdb"));
        EXPECT_EQ("not in the bases", read_text(h.home / "elsewhere.vdb"));
        // The engine is left as it is.
        EXPECT_EQ("user engine", read_text(h.kavex + "/kavex32.dll"));
        EXPECT_TRUE(log.has(7, "Deleting " + pel::values::bases() + "/a.vdb") ||
                    log.has(7, "Deleting " + h.bases + "/a.vdb"));
        EXPECT_TRUE(log.has(6, h.ini + " was switched to ES mode"));
        // The system's bases are never touched.
        EXPECT_TRUE(is_file(sys_bases + "/base001.vdb"));
    }
}

TEST(SwitchBases, PatternsOutsideTheUsersBaseFilesDeleteNothing) {
    // Each pattern differs from the default: a sibling directory, paths escaping through .., a
    // broader glob, a single named file, another directory, and a .. placed after the glob.
    const std::vector<std::string> patterns = {"/bases_old/*.vdb", "/bases/../x/*", "/bases/../x/*.vdb",    "/bases/*",
                                               "/bases/a.vdb",     "/x/*.vdb",      "/bases/*.vdb/../*.vdb"};
    for (const std::string& pattern : patterns) {
        home_t h;
        SCOPED_TRACE(pattern);
        // Gives bases_old and x one base file each, so a pattern followed into them would show up
        // as a deletion.
        for (const char* d : {"/bases_old", "/x"}) {
            mkdir((h.kavex + d).c_str(), 0700);
            write_text(h.kavex + d + "/c.vdb", "other");
        }
        h.configure(h.kavex + pattern, "/opt/engine.dll");
        kavex_test::log_capture log;
        pel::switch_bases(h.ini, true);

        EXPECT_EQ(sys_bases + "/*.vdb", h.conf().daemon_virus_base);
        EXPECT_EQ(sys_engine, h.conf().daemon_engine_path);
        for (const std::string f : {"/bases/a.vdb", "/bases/b.vdb", "/bases_old/c.vdb", "/x/c.vdb"})
            EXPECT_TRUE(is_file(h.kavex + f)) << f;
        // When the pattern is not the default, deletion is skipped with a level 4 message, but the
        // configuration is still switched.
        EXPECT_TRUE(log.has(4, "Bases location is not default, skip deleting"));
        EXPECT_TRUE(log.has(6, h.ini + " is switched to ES mode"));
    }
}

TEST(SwitchBases, ToCentralProtectionAgainDeletesNothing) {
    home_t h;
    // The configuration already names the system bases, so switching again writes the same values
    // and deletes no user file.
    h.configure(sys_bases + "/*.vdb", sys_engine);
    pel::switch_bases(h.ini, true);
    EXPECT_EQ(sys_bases + "/*.vdb", h.conf().daemon_virus_base);
    EXPECT_TRUE(is_file(h.bases + "/a.vdb"));
    EXPECT_TRUE(is_file(sys_bases + "/base001.vdb"));
}

TEST(SwitchBases, BackToTheUsersBasesCopiesAndLinks) {
    home_t h;
    h.configure(sys_bases + "/*.vdb", sys_engine);
    // A missing bases directory is made.
    for (const char* name : {"a.vdb", "b.vdb", "notes.txt", ".hidden.vdb", "link.vdb"})
        unlink((h.bases + "/" + name).c_str());
    rmdir((h.bases + "/dir.vdb").c_str());
    ASSERT_EQ(0, rmdir(h.bases.c_str()));
    kavex_test::log_capture log;
    pel::switch_bases(h.ini, false);

    const pel::scanner_conf_t conf = h.conf();
    // false switches back: VirusBase returns to the user's bases, and EnginePath names the
    // per-user path, which now links to the system engine.
    EXPECT_EQ(h.bases + "/*.vdb", conf.daemon_virus_base);
    EXPECT_EQ(h.kavex + "/kavex32.dll", conf.daemon_engine_path);
    EXPECT_EQ(sys_engine, link_target(h.kavex + "/kavex32.dll"));
    // The system base files are copied by content into the recreated directory, while the
    // originals stay where they are.
    EXPECT_EQ("system base one\n", read_text(h.bases + "/base001.vdb"));
    EXPECT_EQ("system base two\n", read_text(h.bases + "/base002.vdb"));
    EXPECT_FALSE(exists_lstat(h.bases + "/update.kvl"));
    EXPECT_TRUE(is_file(sys_bases + "/base001.vdb"));
    EXPECT_TRUE(log.has(7, "Copying " + sys_bases + "/base001.vdb to " + h.bases + "/base001.vdb"));
    EXPECT_TRUE(log.has(6, h.ini + " was switched to standalone mode"));
}

TEST(SwitchBases, BackToTheUsersBasesOverwritesNothing) {
    home_t h;
    // A user file named like a system base is kept. Copying that one base fails with a level 4
    // "File exists" message, and base002.vdb is still copied.
    write_text(h.bases + "/base001.vdb", "user's newer base");
    h.configure(sys_bases + "/*.vdb", sys_engine);
    kavex_test::log_capture log;
    pel::switch_bases(h.ini, false);
    EXPECT_EQ("user's newer base", read_text(h.bases + "/base001.vdb"));
    EXPECT_EQ("system base two\n", read_text(h.bases + "/base002.vdb"));
    EXPECT_TRUE(log.has(4, sys_bases + "/base001.vdb: File exists"));
}

TEST(SwitchBases, BackWithThePerUserEngineAlreadyConfiguredLinksTheSystemEngine) {
    // Each case names the per-user engine in the configuration in a different way. engine is
    // called once the home exists, and engine_is_link first turns the per-user engine into a link
    // to the system engine.
    struct case_t {
        std::string name;
        std::function<std::string(const home_t&)> engine;
        bool engine_is_link;
    } cases[] = {
        {"the per-user file", [](const home_t& h) { return h.kavex + "/kavex32.dll"; }, false},
        {"the same through ..", [](const home_t& h) { return h.kavex + "/../.kavex/kavex32.dll"; }, false},
        {"the per-user link", [](const home_t& h) { return h.kavex + "/kavex32.dll"; }, true},
        {"a link to the per-user file",
         [](const home_t& h) {
             // Building this path has a side effect: it makes a link in the home to the per-user
             // engine, so the configuration names the engine only through that link.
             symlink((h.kavex + "/kavex32.dll").c_str(), (h.home / "engine.dll").c_str());
             return h.home / "engine.dll";
         },
         true},
    };
    for (const case_t& c : cases) {
        home_t h;
        SCOPED_TRACE(c.name);
        if (c.engine_is_link) {
            unlink((h.kavex + "/kavex32.dll").c_str());
            symlink(sys_engine.c_str(), (h.kavex + "/kavex32.dll").c_str());
        }
        h.configure(h.bases + "/*.vdb", c.engine(h));
        pel::switch_bases(h.ini, false);
        // Whatever the spelling, the per-user path ends up as a link to the system engine, and the
        // configuration names that path directly.
        EXPECT_EQ(sys_engine, link_target(h.kavex + "/kavex32.dll"));
        EXPECT_EQ("system engine\n", read_text(h.kavex + "/kavex32.dll"));
        EXPECT_EQ(h.kavex + "/kavex32.dll", h.conf().daemon_engine_path);
        // Switching back onto the user's own bases copies nothing over them.
        EXPECT_EQ("user a.vdb", read_text(h.bases + "/a.vdb"));
    }
}

TEST(SwitchBases, BackLinksTheEngineTheConfigurationNamed) {
    home_t h;
    write_text(h.home / "custom.dll", "custom engine");
    h.configure(sys_bases + "/*.vdb", h.home / "custom.dll");
    pel::switch_bases(h.ini, false);
    // The per-user link points at the engine the configuration named, not at the staged system
    // engine.
    EXPECT_EQ(h.home / "custom.dll", link_target(h.kavex + "/kavex32.dll"));
}

TEST(SwitchBases, RoundTrip) {
    home_t h;
    h.configure(h.bases + "/*.vdb", h.kavex + "/kavex32.dll");
    pel::switch_bases(h.ini, true);
    EXPECT_FALSE(exists_lstat(h.bases + "/a.vdb"));
    pel::switch_bases(h.ini, false);
    EXPECT_EQ(h.bases + "/*.vdb", h.conf().daemon_virus_base);
    EXPECT_EQ(sys_engine, link_target(h.kavex + "/kavex32.dll"));
    EXPECT_EQ("system base one\n", read_text(h.bases + "/base001.vdb"));
}

TEST(SwitchBases, AConfigurationThatCannotBeReadChangesNothing) {
    home_t h;
    // No configure call was made, so the ini does not exist; both directions throw without
    // deleting a base or replacing the engine.
    EXPECT_THROW(pel::switch_bases(h.ini, true), std::exception);
    EXPECT_THROW(pel::switch_bases(h.ini, false), std::exception);
    EXPECT_TRUE(is_file(h.bases + "/a.vdb"));
    EXPECT_EQ("user engine", read_text(h.kavex + "/kavex32.dll"));
}

TEST(SwitchBases, AnEngineThatCannotBeReplacedLeavesTheConfigurationOnTheSystemBases) {
    home_t h;
    h.configure(sys_bases + "/*.vdb", sys_engine);
    // A directory in the engine's place cannot be replaced by a link.
    unlink((h.kavex + "/kavex32.dll").c_str());
    mkdir((h.kavex + "/kavex32.dll").c_str(), 0700);
    write_text(h.kavex + "/kavex32.dll/keep", "x");
    // The engine step throws. The configuration is expected to still name the system bases, and
    // the directory and its file survive.
    EXPECT_THROW(pel::switch_bases(h.ini, false), std::exception);
    EXPECT_EQ(sys_bases + "/*.vdb", h.conf().daemon_virus_base);
    EXPECT_EQ("x", read_text(h.kavex + "/kavex32.dll/keep"));
}
