/*
 * Tests for the daemon, scanner and updater settings and for make_scanner_conf, which builds a
 * per-user file from the system file and returns the settings read from it. The tests cover the
 * mandatory values that point each path into the user's folder, and the values of a new object.
 * They check when a per-user file is kept or made again from the file's age and version, and the
 * error for a missing system file. They also cover how a missing key, a string with a blank and a
 * number out of range are read and stored. Timestamps are moved with set_mtime so that the age of
 * the system file is set relative to the per-user file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include "base/pel_error.h"
#include "base/values.h"
#include "conf/make_scanner_conf.h"
#include "conf/scanner_conf.h"
#include "conf_test_support.h"

using namespace conf_test;

namespace {

// A system file with proxy settings and a key this program does not read.
const char sys_text[] =
    "#version: 2\n"
    "[Daemon]\nSocket = /var/kavex/run/.daemon\nPidFile = /var/kavex/run/kavexd.pid\nFileTimeout = 30\n"
    "MaxChildren = 4\nRecodeNonprintable = yes\n"
    "[Scanner]\nOutputMode = Syslog\nMaxFileSizeToExtract = 1\n"
    "[Updater]\nProxyServer = proxy.example:3128\nProxyLogin = bob\nProxyPassword = pa ss\n";

// Sets both the access and the modification time of the file to t, whole seconds, and stops the
// test if the call fails.
void set_mtime(const std::string& path, time_t t) {
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(0, utimes(path.c_str(), times));
}

} // namespace

TEST(ScannerConf, MandatoryValuesPointIntoTheUsersDirectory) {
    pel::scanner_conf_t conf;
    conf.set_mandatory_values();
    const std::string dir = pel::values::kavex_dir();
    const std::string tmp = pel::values::tmp_dir();
    const std::vector<std::pair<std::string, std::string>> paths = {
        {conf.daemon_engine_path, dir + "/kavex32.dll"},
        {conf.daemon_virus_base, pel::values::bases() + "/*.vdb"},
        {conf.daemon_update_path, tmp + "/updates"},
        {conf.daemon_busy_file, tmp + "/kavexd.bsy"},
        {conf.daemon_backup_files_to, pel::values::quarantine()},
        {conf.daemon_move_files_to, pel::values::quarantine()},
        {conf.daemon_notify_file, dir + "/.notify"},
        {conf.daemon_pid_file, dir + "/kavexd.pid"},
        {conf.daemon_socket, dir + "/.daemon"},
        {conf.daemon_temp_path, tmp},
        {conf.scanner_engine_path, dir + "/kavex32.dll"},
        {conf.scanner_virus_base, pel::values::bases() + "/*.vdb"},
        {conf.scanner_update_path, tmp + "/updates"},
        {conf.scanner_temp_path, tmp},
        {conf.scanner_move_files_to, pel::values::quarantine()},
        {conf.updater_kvl_dir, tmp + "/kvl"},
        {conf.updater_kvl_file, pel::values::bases() + "/update.kvl"},
        {conf.updater_lock_file, dir + "/update.lock"},
        {conf.updater_es_lockfile, tmp + "/es_update.lock"},
        {conf.updater_working_dir, tmp + "/updater"},
    };
    for (const auto& p : paths) {
        EXPECT_EQ(p.second, p.first);
        // A find result of 0 means the path begins with the user's folder, so the temporary, base
        // and quarantine folders must all lie inside it.
        EXPECT_EQ(0u, p.first.find(dir + "/")) << p.first;
    }
    EXPECT_EQ(pel::values::user(), conf.daemon_user);
    EXPECT_EQ(60, conf.daemon_file_timeout);
    // Besides the paths, set_mandatory_values also fixes the user, a 60-second file timeout, a
    // 500000 extraction limit, terminal output and reporting of infected containers.
    EXPECT_EQ(500000, conf.scanner_max_file_size_to_extract);
    EXPECT_EQ("Terminal", conf.scanner_output_mode);
    EXPECT_EQ("Report", conf.scanner_action_infected_container);
}

TEST(ScannerConf, NewObjectHasDefinedValues) {
    const pel::scanner_conf_t conf;
    EXPECT_FALSE(conf.daemon_recode_nonprintable);
    EXPECT_FALSE(conf.scanner_enable_delete_archive_action);
    EXPECT_EQ(0, conf.daemon_file_timeout);
    EXPECT_EQ(0, conf.scanner_max_file_size_to_extract);
    EXPECT_EQ(0, conf.scanner_scan_timeout);
    EXPECT_TRUE(conf.daemon_socket.empty());
    EXPECT_EQ(2, conf.get_version());
}

TEST(ScannerConf, PerUserFileFromTheSystemFile) {
    const std::string dir = temp_dir();
    write_text(dir + "/sys.ini", sys_text);
    // The per-user file is written while the settings are built, so its text can be checked after
    // the call.
    const auto conf = pel::make_scanner_conf(dir + "/sys.ini", dir + "/user.ini");
    const std::string text = read_text(dir + "/user.ini");
    const std::string kdir = pel::values::kavex_dir();

    EXPECT_EQ(0u, text.find("#version: 2\n[Daemon]\n"));
    // The system file's FileTimeout 30, RecodeNonprintable yes, OutputMode Syslog and
    // MaxFileSizeToExtract 1 must come out as 60, no, Terminal and 500000, while MaxChildren 4 is
    // kept.
    for (const std::string& line :
         {"PidFile = " + kdir + "/kavexd.pid", "Socket = " + kdir + "/.daemon", std::string("FileTimeout = 60"),
          std::string("RecodeNonprintable = no"), std::string("MaxChildren = 4"),
          std::string("MaxFileSizeToExtract = 500000"), std::string("ScannerScanTimeout = 0"),
          std::string("InfectedFiles = Report"), std::string("OutputMode = Terminal"),
          // The proxy keys come over as the system file has them.
          std::string("ProxyServer = proxy.example:3128"), std::string("ProxyLogin = bob"),
          std::string("ProxyPassword = \"pa ss\"")})
        EXPECT_NE(std::string::npos, text.find("\n" + line + "\n")) << line;
    // Neither the socket nor the pid file may keep the system file's folder.
    EXPECT_EQ(std::string::npos, text.find("/var/kavex/run"));
    EXPECT_EQ(0600u, file_mode(dir + "/user.ini"));
    EXPECT_EQ(kdir + "/.daemon", conf->daemon_socket);
    // A password with a blank is written in quotes, and the member holds the quotes as well.
    EXPECT_EQ("\"pa ss\"", conf->updater_proxy_password);
}

TEST(ScannerConf, PackagedSystemFileHoldsEveryKey) {
    const std::string dir = temp_dir();
    pel::scanner_conf_t conf;
    log_recorder_t log(6);
    // At priority 6 a key absent from the file would log "is skipped", so no such line means the
    // packaged system file holds each key.
    conf.init_config(pel::values::sys_kavex_ini());
    EXPECT_FALSE(log.any_contains("is skipped"));
    EXPECT_TRUE(conf.check_version(pel::values::sys_kavex_ini()));

    const auto made = pel::make_scanner_conf(pel::values::sys_kavex_ini(), dir + "/kavex32.ini");
    EXPECT_EQ(pel::values::kavex_dir() + "/kavexd.pid", made->daemon_pid_file);
}

TEST(ScannerConf, PerUserFileIsKeptWhileNewerAndOfThisVersion) {
    const std::string dir = temp_dir();
    const std::string sys = dir + "/sys.ini";
    const std::string user = dir + "/user.ini";
    write_text(sys, sys_text);
    // The system file is set an hour in the past so that the per-user file made next is newer.
    set_mtime(sys, time(nullptr) - 3600);
    pel::make_scanner_conf(sys, user);

    // A hand edit of the per-user file is kept...
    std::string text = read_text(user);
    // 16 is the length of "FileTimeout = 60", so only that line's value changes to 99.
    text.replace(text.find("FileTimeout = 60"), 16, "FileTimeout = 99");
    write_text(user, text);
    {
        log_recorder_t log(6);
        // The per-user file is newer than the system file and has the current version, so it is
        // read as it stands and the edit survives.
        EXPECT_EQ(99, pel::make_scanner_conf(sys, user)->daemon_file_timeout);
        EXPECT_FALSE(log.has(6, "create scanner config file"));
    }

    // ...until the system file changes after it.
    set_mtime(sys, time(nullptr) + 3600);
    {
        log_recorder_t log(6);
        EXPECT_EQ(60, pel::make_scanner_conf(sys, user)->daemon_file_timeout);
        EXPECT_TRUE(log.has(6, "create scanner config file"));
    }
}

TEST(ScannerConf, PerUserFileOfAnotherVersionIsMadeAgain) {
    const std::string dir = temp_dir();
    const std::string sys = dir + "/sys.ini";
    const std::string user = dir + "/user.ini";
    write_text(sys, sys_text);
    set_mtime(sys, time(nullptr) - 3600);
    // This per-user file is newer than the system file, but its version is 1, so it is made again
    // anyway.
    write_text(user, "#version: 1\n[Daemon]\nFileTimeout = 99\n");
    const auto conf = pel::make_scanner_conf(sys, user);
    EXPECT_EQ(60, conf->daemon_file_timeout);
    EXPECT_EQ(0u, read_text(user).find("#version: 2\n"));
}

TEST(ScannerConf, MissingSystemFileIsAnError) {
    const std::string dir = temp_dir();
    try {
        pel::make_scanner_conf(dir + "/none.ini", dir + "/user.ini");
        FAIL();
    } catch (const pel::pel_error_t& e) {
        // The error carries the missing path as its text and ENOENT as its error number.
        EXPECT_EQ(dir + "/none.ini", e.str());
        EXPECT_EQ(ENOENT, e.error_number());
    }
}

TEST(ScannerConf, MissingKeyKeepsTheMemberAndIsLogged) {
    const std::string dir = temp_dir();
    write_text(dir + "/a.ini", "#version: 2\n[Scanner]\nOutputMode = Syslog\n");
    write_text(dir + "/b.ini", "#version: 2\n[Scanner]\n");
    pel::scanner_conf_t conf;
    conf.init_config(dir + "/a.ini");
    log_recorder_t log(6);
    // b.ini has the section but not the key, so the member keeps "Syslog" from a.ini and the key
    // is logged at priority 6.
    conf.init_config(dir + "/b.ini");
    EXPECT_EQ("Syslog", conf.scanner_output_mode);
    EXPECT_TRUE(log.has(6, "Scanner/OutputMode is skipped"));
}

TEST(ScannerConf, StringWithABlankKeepsItsQuotesAcrossStores) {
    const std::string dir = temp_dir();
    pel::scanner_conf_t conf;
    write_text(dir + "/a.ini", "#version: 2\n");
    conf.init_config(dir + "/a.ini");
    // A value with a blank is quoted on store, and the quotes come back as part of the value.
    conf.daemon_socket = "/home/a b/.kavex/.daemon";
    conf.store_config(dir + "/a.ini", false);
    conf.init_config(dir + "/a.ini");
    EXPECT_EQ("\"/home/a b/.kavex/.daemon\"", conf.daemon_socket);
    // A second store of the quoted value does not add another pair of quotes, so the value is
    // stable across rounds.
    conf.store_config(dir + "/a.ini", false);
    conf.init_config(dir + "/a.ini");
    EXPECT_EQ("\"/home/a b/.kavex/.daemon\"", conf.daemon_socket);
}

// A number that is not one the daemon's settings can hold reads as the
// system file's value, with a warning naming the file, the section and the
// key, and is stored so.
TEST(ScannerConf, BadNumbersReadAsTheSystemFilesValues) {
    const std::string dir = temp_dir();
    // A word, a negative number and a number too large for the member are each out of range.
    write_text(dir + "/user.ini",
               "#version: 2\n[Daemon]\nFileTimeout = abc\n[Scanner]\nMaxFileSizeToExtract = -1\n"
               "ScannerScanTimeout = 99999999999999999999\n");
    pel::scanner_conf_t packaged;
    // The packaged system file supplies the values each bad entry must fall back to.
    packaged.init_config(pel::values::sys_kavex_ini());

    pel::scanner_conf_t conf;
    log_recorder_t log(7);
    conf.init_config(dir + "/user.ini");
    EXPECT_EQ(packaged.daemon_file_timeout, conf.daemon_file_timeout);
    EXPECT_EQ(packaged.scanner_max_file_size_to_extract, conf.scanner_max_file_size_to_extract);
    EXPECT_EQ(packaged.scanner_scan_timeout, conf.scanner_scan_timeout);
    const std::string file = dir + "/user.ini: ";
    // Each warning at priority 4 names the file, the section, the key, the value read, the range
    // allowed (0 to 86400 for FileTimeout) and the value used instead.
    EXPECT_TRUE(log.has(4, file + "[Daemon] FileTimeout = 'abc' is not a whole number from 0 to 86400; the default " +
                               std::to_string(packaged.daemon_file_timeout) + " is used"));
    EXPECT_TRUE(log.any_contains(file + "[Scanner] MaxFileSizeToExtract = '-1' is not a whole number"));
    EXPECT_TRUE(log.any_contains(file + "[Scanner] ScannerScanTimeout = '99999999999999999999' is not"));

    // The store writes the fallback values, not the bad text, so the next read gives no warning.
    conf.store_config(dir + "/user.ini", true);
    const std::string text = read_text(dir + "/user.ini");
    for (const std::string& line :
         {"FileTimeout = " + std::to_string(packaged.daemon_file_timeout),
          "MaxFileSizeToExtract = " + std::to_string(packaged.scanner_max_file_size_to_extract),
          "ScannerScanTimeout = " + std::to_string(packaged.scanner_scan_timeout)})
        EXPECT_NE(std::string::npos, text.find("\n" + line + "\n")) << line;
}
