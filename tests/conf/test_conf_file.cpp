/*
 * Tests conf_file_t, a map of configuration values keyed as Section/Key, read from and written in
 * the settings file format. The helpers parse and saved run the loader and writer on string
 * streams, so most tests check text to map and map to text without touching the disk. The reading
 * tests cover sections, first-column comments, quoting, comma lists, duplicate keys and the user
 * patterns $HOME and $USER, which are replaced only in the expanded mode. The saving tests cover
 * byte-order sorting, quoting, the version line, mode 0600, a write cut short that leaves the old
 * file whole, and the passwords masked in log lines. update() re-reads the bound file and merges
 * it into the map.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <sstream>
#include <stdexcept>

#include "base/pel_error.h"
#include "base/values.h"
#include "conf/conf_file.h"
#include "conf_test_support.h"

using namespace conf_test;

namespace {

typedef std::vector<std::string> items_t;

// Patterns stay as written unless expanded is asked for; "test" is the source name passed to the
// loader.
pel::conf_file_t parse(const std::string& text,
                       pel::conf_file_t::patterns_t patterns = pel::conf_file_t::patterns_t::kept) {
    pel::conf_file_t file(patterns);
    std::istringstream in(text);
    file.load_from_stream(in, "test");
    return file;
}

std::string saved(const pel::conf_file_t& file) {
    std::ostringstream out;
    file.save_to_stream(out, "test");
    return out.str();
}

struct read_case_t {
    std::string text;
    std::string path;
    items_t value;
};

} // namespace

TEST(ConfFileRead, LinesAsTheFormatSays) {
    // In each case, the text, the storage path and the items expected. Text after "]" is ignored,
    // and an unclosed "[Open" still opens section Open. "[]" returns to the top level, but a line
    // starting with a blank is never a section. The first "=" splits the line, and a line without
    // one takes itself as both key and value. List items keep their inner blanks (" b "), the last
    // duplicate wins, and a trailing \r is dropped.
    const std::vector<read_case_t> cases = {
        {"Key = value", "/Key", {"value"}},
        {"[ Scanner ]\nKey = v", "Scanner/Key", {"v"}},
        {"[\tDaemon\r]\nKey = v", "Daemon/Key", {"v"}},
        {"[Daemon] trailing text\nKey = v", "Daemon/Key", {"v"}},
        {"[Open\nKey = v", "Open/Key", {"v"}},
        {"[Daemon]\n[]\nKey = v", "/Key", {"v"}},
        {" [Scanner]", "/[Scanner]", {"[Scanner]"}},
        {"  # note = x", "/# note", {"x"}},
        {"a = b = c", "/a", {"b = c"}},
        {"Key=", "/Key", {""}},
        {"Key", "/Key", {"Key"}},
        {"\r", "/", {""}},
        {"Key = one\nKey = two", "/Key", {"two"}},
        {"List = a, b ,c", "/List", {"a", " b ", "c"}},
        {"Cmd = \"play -q\"", "/Cmd", {"play -q"}},
        {"Key = v\r", "/Key", {"v"}},
    };
    for (const auto& c : cases) {
        const pel::conf_file_t file = parse(c.text);
        const auto& storage = file.get_storage();
        const auto found = storage.find(c.path);
        ASSERT_NE(storage.end(), found) << c.text;
        EXPECT_EQ(c.value, found->second.get_vector()) << c.text;
    }
}

TEST(ConfFileRead, CommentsOnlyInTheFirstColumn) {
    // Only lines whose first character is # or ; are comments, and the version line is one of
    // them; blank lines and the section line add no keys, so S/k3 is the only key left.
    const pel::conf_file_t file = parse("#version: 2\n# note = x\n; other = y\n\n[S]\n#k = v\n;k2 = v\nk3 = v\n");
    ASSERT_EQ(1u, file.get_storage().size());
    EXPECT_EQ(1u, file.get_storage().count("S/k3"));
}

TEST(ConfFileRead, UserPatternsAreReplacedInValuesOfAPackagedFile) {
    const pel::conf_file_t file =
        parse("Dir = $HOME/.kavex/tmp\nWho = $USER\n", pel::conf_file_t::patterns_t::expanded);
    EXPECT_EQ(pel::values::home() + "/.kavex/tmp", file.do_get_value("/Dir", conf_opt_value_t()).get_string());
    EXPECT_EQ(pel::values::user(), file.do_get_value("/Who", conf_opt_value_t()).get_string());
}

// In a user's file a value is what it says: a folder named "$USER" is that
// folder, and it is written back so that it reads the same, also by a
// reader that replaces the patterns.
TEST(ConfFileRead, AUserFileKeepsTheUserPatternsAsWritten) {
    const std::string home = pel::values::home();
    const std::string user = pel::values::user();
    ASSERT_FALSE(home.empty());
    ASSERT_FALSE(user.empty());
    // Kept mode leaves every pattern as it is. The saved text must read back to the same items in
    // both modes, so the writer has to protect a "$": $""USER reads as $USER because the empty
    // quotes drop out.
    const read_case_t cases[] = {
        {"ScannerExcludedPaths = /home/u/d/$USER,/proc", "/ScannerExcludedPaths", {"/home/u/d/$USER", "/proc"}},
        {"Dir = $HOME/x", "/Dir", {"$HOME/x"}},
        {"Who = $REAL_NAME", "/Who", {"$REAL_NAME"}},
        // What the writer made of a "$" the person wrote reads the same.
        {"Dir = $\"\"USER", "/Dir", {"$USER"}},
        // Paths written expanded, as every release wrote them, read as
        // they are.
        {"Dir = " + home + "/x", "/Dir", {home + "/x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const pel::conf_file_t file = parse(c.text);
        EXPECT_EQ(c.value, file.get_storage().at(c.path).get_vector());
        // Each case is saved and re-read in both modes, and both must give the original items.
        for (const auto patterns : {pel::conf_file_t::patterns_t::kept, pel::conf_file_t::patterns_t::expanded})
            EXPECT_EQ(c.value, parse(saved(file), patterns).get_storage().at(c.path).get_vector());
    }
}

TEST(ConfFileRead, MissingKeyGivesTheDefaultAndAnInfoLine) {
    const pel::conf_file_t file = parse("[Daemon]\nSocket = /s\n");
    log_recorder_t log(6);
    // A missing key returns the default it is given and logs "is skipped" at level 6; get_value
    // joins the section and key with a slash to find Daemon/Socket.
    EXPECT_EQ(items_t{"fallback"},
              file.do_get_value("Daemon/NotifyFile", conf_opt_value_t(std::string("fallback"))).get_vector());
    EXPECT_TRUE(log.has(6, "Daemon/NotifyFile is skipped"));
    EXPECT_EQ(items_t{"/s"}, file.get_value("Daemon", "Socket", std::string("x")).get_vector());
}

TEST(ConfFileRead, ReadErrorIsAParseErrorNotAnEmptyFile) {
    const std::string dir = temp_dir();
    try {
        // A directory opens but cannot be read, so the constructor throws a logic_error whose
        // message starts with the parse prefix and the path, not an empty map.
        pel::conf_file_t file(dir);
        FAIL() << "a directory was read as a configuration file";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(0u, std::string(e.what()).find("Error while parsing config " + dir + " - ")) << e.what();
    }
}

TEST(ConfFileRead, MissingFileNamesThePathAndTheCause) {
    const std::string path = temp_dir() + "/none.conf";
    try {
        pel::conf_file_t file(path);
        FAIL();
    } catch (const pel::pel_error_t& e) {
        // str() gives the message with the path, and error_number() keeps the errno from the
        // failed open.
        EXPECT_EQ("Failed to open file:" + path, e.str());
        EXPECT_EQ(ENOENT, e.error_number());
    }
}

TEST(ConfFileSave, SectionsAndKeysInByteOrderWithoutComments) {
    const pel::conf_file_t file = parse(
        "#version: 2\n"
        "# comment\n"
        "[Updater]\nProxyServer = proxy:3128\n"
        "[Scanner]\nTempPath = /t\nInfectedFiles = Report\n"
        "\n"
        "[Daemon]\nSocket = /s\nPidFile = /p\n"
        "[]\nTop = yes\nAnother = x y\n");
    // Top-level keys come first with no header, then sections in byte order with their keys
    // sorted. Comments, blank lines and the version line are left out, and "x y" is quoted.
    EXPECT_EQ(
        "Another = \"x y\"\n"
        "Top = yes\n"
        "[Daemon]\nPidFile = /p\nSocket = /s\n"
        "[Scanner]\nInfectedFiles = Report\nTempPath = /t\n"
        "[Updater]\nProxyServer = proxy:3128\n",
        saved(file));
}

TEST(ConfFileSave, TypedValuesAreWrittenInTheirTextForms) {
    pel::conf_file_t file;
    file.set_value("S", "On", true);
    file.set_value("S", "Off", false);
    file.set_value("S", "Count", -3);
    file.set_value("S", "Cmd", std::string("play -q"));
    file.set_value("S", "List", items_t{"a", "", "b c"});
    file.set_value("", "Empty", items_t{""});
    // true and false are written as yes and no. Items are joined by commas, an empty item leaves
    // nothing between two commas, and an item with a space is quoted; a single empty item writes
    // "Empty = ".
    EXPECT_EQ("Empty = \n[S]\nCmd = \"play -q\"\nCount = -3\nList = a,,\"b c\"\nOff = no\nOn = yes\n", saved(file));
}

// A value that holds a user pattern as it is (the line quoted or split it, or
// the program set it) reads back as it is and is written the same way again;
// a pattern the reader replaced stays the user's value.
TEST(ConfFileSave, AValueHoldingAUserPatternReadsBackAsItIs) {
    const std::string home = pel::values::home();
    const std::string user = pel::values::user();
    ASSERT_FALSE(home.empty());
    ASSERT_FALSE(user.empty());
    // In expanded mode, a quote inside a pattern keeps it from being replaced: $USE'R reads as
    // $USER. In the fifth case the bare $HOME and the last $USER expand, while '$'HOME and
    // $$USE"R" stay literal, giving home + "/$HOME" and "$$USER" + user. Commas inside quotes do
    // not split items.
    const read_case_t cases[] = {
        {"Key = $USE'R", "/Key", {"$USER"}},
        {"[General]\nHome = $HO\"ME\"/x", "General/Home", {"$HOME/x"}},
        {"Key = '$HO''ME, $US''ER',$''HOME", "/Key", {"$HOME, $USER", "$HOME"}},
        {"Key = \"a $US\"ER b", "/Key", {"a $USER b"}},
        {"Key = $HOME/'$'HOME,$$USE\"R\"$USER", "/Key", {home + "/$HOME", "$$USER" + user}},
        {"Key = $\"REAL_NAME\"", "/Key", {"$REAL_NAME"}},
    };
    const auto packaged = pel::conf_file_t::patterns_t::expanded;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const pel::conf_file_t file = parse(c.text, packaged);
        EXPECT_EQ(c.value, file.get_storage().at(c.path).get_vector());
        const pel::conf_file_t again = parse(saved(file), packaged);
        EXPECT_EQ(c.value, again.get_storage().at(c.path).get_vector());
        // Saving the re-read map gives the same text as the first save, so the written form is
        // stable.
        EXPECT_EQ(saved(file), saved(again));
    }

    pel::conf_file_t set;
    // Values set by the program, including literal quotes and patterns, must also survive a save
    // and an expanded read.
    set.set_value("S", "List", items_t{"$USER", "a b $HOME", "\"$HOME\""});
    EXPECT_EQ((items_t{"$USER", "a b $HOME", "\"$HOME\""}),
              parse(saved(set), packaged).get_storage().at("S/List").get_vector());
}

TEST(ConfFileSave, CarriageReturnLineRoundTripsAsABareEqualsSign) {
    // A line holding only \r gives an empty key with an empty value, which is written as " = " and
    // reads back the same way.
    const pel::conf_file_t file = parse("\r\n");
    EXPECT_EQ(" = \n", saved(file));
    EXPECT_EQ(" = \n", saved(parse(saved(file))));
}

TEST(ConfFileSave, WritesVersionLineFirstWithModeSixHundred) {
    const std::string dir = temp_dir();
    const std::string in = dir + "/in.conf";
    const std::string out = dir + "/out.conf";
    write_text(in, "#version: 1\n; old\n[B]\nk = 1\n[A]\nk = $HOME\n");
    pel::conf_file_t file(in, pel::conf_file_t::patterns_t::expanded);
    // With the umask at zero, the 0600 mode must come from save itself and not from the process
    // mask.
    const mode_t old_umask = umask(0);
    // The version argument 2 replaces the file's version 1 at the top. The ; comment is dropped,
    // and k under [A] holds the expanded home path because the file was loaded in expanded mode.
    file.save(out, false, 2);
    umask(old_umask);
    EXPECT_EQ("#version: 2\n[A]\nk = " + pel::values::home() + "\n[B]\nk = 1\n", read_text(out));
    EXPECT_EQ(0600u, file_mode(out));
    EXPECT_EQ(2, entries(dir)); // no temporary file left behind
}

TEST(ConfFileSave, ReplacesAnExistingLooserFileWithModeSixHundred) {
    const std::string path = temp_dir() + "/kavex32.ini";
    write_text(path, "#version: 2\n[Updater]\nProxyPassword = secret\n");
    // The existing file is first made more open, 0644, so the save must tighten it to 0600 while
    // keeping the content.
    chmod(path.c_str(), 0644);
    pel::conf_file_t file(path);
    file.save(path, false, 2);
    EXPECT_EQ(0600u, file_mode(path));
    EXPECT_EQ("#version: 2\n[Updater]\nProxyPassword = secret\n", read_text(path));
}

TEST(ConfFileSave, UnwritablePlaceThrowsAndKeepsTheMap) {
    pel::conf_file_t file = parse("k = v\n");
    const std::string path = "/nonexistent-kavex-dir/x.conf";
    try {
        // The directory does not exist, so the open fails with the path and ENOENT, and the map
        // keeps its one key.
        file.save(path, false, 2);
        FAIL();
    } catch (const pel::pel_error_t& e) {
        EXPECT_EQ("Failed to open config file for saving:" + path, e.str());
        EXPECT_EQ(ENOENT, e.error_number());
    }
    EXPECT_EQ(1u, file.get_storage().size());
}

TEST(ConfFileSave, SaveCutShortBeforeTheRenameLeavesTheOldFileWhole) {
    const std::string dir = temp_dir();
    const std::string path = dir + "/kavex-pel.conf";
    const std::string old_text = "#version: 2\nKeep = this\n";
    write_text(path, old_text);

    pel::conf_file_t file(path);
    // A 64 KiB value is far larger than the 4096-byte size limit set below, so writing it must
    // fail part-way.
    file.do_set_value("/Big", conf_opt_value_t(std::string(64 * 1024, 'x')));

    // A file size limit makes the write of the new content fail part-way, as
    // a full disk would.
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    small.rlim_cur = 4096;
    // With SIGXFSZ ignored, passing the limit makes the write return an error and does not end the
    // process. The limit and the handler are restored before the checks.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    bool thrown = false;
    try {
        file.save(path, false, 2);
    } catch (const pel::pel_error_t& e) {
        thrown = true;
        EXPECT_EQ("Failed to open config file for saving:" + path, e.str());
    }
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(thrown);
    // The old text is untouched and the directory holds only the config file, so the partial
    // temporary file was removed.
    EXPECT_EQ(old_text, read_text(path));
    EXPECT_EQ(1, entries(dir));
}

TEST(ConfFileUpdate, RereadsTheFileAndKeepsKeysItLost) {
    const std::string path = temp_dir() + "/c.conf";
    write_text(path, "[S]\na = 1\nb = 2\n");
    pel::conf_file_t file(path);
    write_text(path, "[S]\na = 3\nc = 4\n");
    // Keys in the new text are updated or added (a becomes 3, c is 4), and a key missing from it
    // keeps its old value (b stays 2).
    file.update();
    EXPECT_EQ(3, file.get_value("S", "a", 0).get_int());
    EXPECT_EQ(2, file.get_value("S", "b", 0).get_int());
    EXPECT_EQ(4, file.get_value("S", "c", 0).get_int());
}

TEST(ConfFileUpdate, Failures) {
    pel::conf_file_t unbound;
    try {
        // A conf_file_t built without a path has no file to re-read, so update() throws with this
        // message.
        unbound.update();
        FAIL();
    } catch (const pel::pel_error_t& e) {
        EXPECT_STREQ("empty original config file", e.what());
    }

    const std::string path = temp_dir() + "/c.conf";
    write_text(path, "a = 1\n");
    pel::conf_file_t file(path);
    unlink(path.c_str());
    // Once the file is deleted, update() throws and the map keeps a = 1.
    EXPECT_THROW(file.update(), pel::pel_error_t);
    EXPECT_EQ(1, file.get_value("", "a", 0).get_int());
}

TEST(ConfFileLog, PasswordsAreMaskedInLogLinesButNotInTheFile) {
    const std::string path = temp_dir() + "/c.conf";
    // Both the sectioned ProxyPassword and the top-level ProxyPass are masked in the log, while
    // the saved file keeps the real values.
    write_text(path, "[Updater]\nProxyPassword = s3cret\nProxyServer = proxy\n[]\nProxyPass = hunter2\n");
    log_recorder_t log(7);
    pel::conf_file_t file(path);
    file.save(path, false, 2);
    EXPECT_FALSE(log.any_contains("s3cret"));
    EXPECT_FALSE(log.any_contains("hunter2"));
    EXPECT_TRUE(log.any_contains("ProxyPassword = ********"));
    EXPECT_TRUE(log.has(7, "ProxyServer = proxy")); // other values are logged as they are
    EXPECT_NE(std::string::npos, read_text(path).find("ProxyPassword = s3cret\n"));
    EXPECT_NE(std::string::npos, read_text(path).find("ProxyPass = hunter2\n"));
}
