/*
 * Holds the daemon's, the scanner's and the updater's keys as plain fields, and routes every read,
 * write and key listing through the one visit_keys list, so each key's section, name, field and
 * kind appear once. read_values reads against a packaged map, built by filling a fresh object with
 * set_mandatory_values and writing it out. write_values and visit_kinds walk the same list with a
 * writer and with conf_keys_t. A new key needs one visit line and one field, and a per-user value
 * also needs one line in set_mandatory_values.
 */
#include "conf/scanner_conf.h"

#include <climits>

#include "base/values.h"
#include "conf/conf_bool.h"
#include "conf/conf_file.h"
#include "conf/conf_keys.h"
#include "conf/conf_map_reader.h"
#include "conf/conf_map_writer.h"
#include "conf/conf_number.h"
#include "conf/conf_words.h"

namespace pel {

scanner_conf_t::scanner_conf_t() {}

// Self is a mutable object when reading and a const one when writing or listing, so the one list
// serves every visitor. The fourth argument is a kind object built anew on each call for the
// visitor to use with that key.
template <class Self, class Visitor>
void scanner_conf_t::visit_keys(Self& self, Visitor& visit) {
    visit("Daemon", "EnginePath", self.daemon_engine_path, path_word(std::string()));
    visit("Daemon", "VirusBase", self.daemon_virus_base, path_word(std::string()));
    visit("Daemon", "UpdatePath", self.daemon_update_path, path_word(std::string()));
    visit("Daemon", "BusyFile", self.daemon_busy_file, path_word(std::string()));
    visit("Daemon", "BackupFilesTo", self.daemon_backup_files_to, path_word(std::string()));
    visit("Daemon", "MoveFilesTo", self.daemon_move_files_to, path_word(std::string()));
    visit("Daemon", "RecodeNonprintable", self.daemon_recode_nonprintable, conf_bool_t(false));
    visit("Daemon", "NotifyFile", self.daemon_notify_file, path_word(std::string()));
    visit("Daemon", "PidFile", self.daemon_pid_file, path_word(std::string()));
    visit("Daemon", "Socket", self.daemon_socket, path_word(std::string()));
    visit("Daemon", "TempPath", self.daemon_temp_path, path_word(std::string()));
    visit("Daemon", "User", self.daemon_user, conf_word_t(std::string()));
    // The Settings window writes the monitor's per-file time-out here, in
    // seconds.
    visit("Daemon", "FileTimeout", self.daemon_file_timeout,
          conf_number_t(0, conf_number_t::max_file_timeout * 60, 60));

    visit("Scanner", "EnginePath", self.scanner_engine_path, path_word(std::string()));
    visit("Scanner", "EnableDeleteArchiveAction", self.scanner_enable_delete_archive_action, conf_bool_t(false));
    // The last number of each conf_number_t here equals what set_mandatory_values gives the field,
    // 500000 and 0. The INT_MAX bound leaves the number limited only by int.
    visit("Scanner", "MaxFileSizeToExtract", self.scanner_max_file_size_to_extract, conf_number_t(0, INT_MAX, 500000));
    visit("Scanner", "ScannerScanTimeout", self.scanner_scan_timeout, conf_number_t(0, INT_MAX, 0));
    visit("Scanner", "VirusBase", self.scanner_virus_base, path_word(std::string()));
    visit("Scanner", "UpdatePath", self.scanner_update_path, path_word(std::string()));
    visit("Scanner", "TempPath", self.scanner_temp_path, path_word(std::string()));
    visit("Scanner", "MoveFilesTo", self.scanner_move_files_to, path_word(std::string()));
    visit("Scanner", "RecodeNonprintable", self.scanner_recode_nonprintable, conf_bool_t(false));
    visit("Scanner", "OutputMode", self.scanner_output_mode, conf_word_t("Terminal"));
    visit("Scanner", "InfectedFiles", self.scanner_infected_files, conf_word_t("Report"));
    visit("Scanner", "SuspiciousFiles", self.scanner_suspicious_files, conf_word_t("Report"));
    visit("Scanner", "IncurableFiles", self.scanner_incurable_files, conf_word_t("Report"));
    visit("Scanner", "ActionAdware", self.scanner_action_adware, conf_word_t("Report"));
    visit("Scanner", "ActionDialers", self.scanner_action_dialers, conf_word_t("Report"));
    visit("Scanner", "ActionJokes", self.scanner_action_jokes, conf_word_t("Report"));
    visit("Scanner", "ActionRiskware", self.scanner_action_riskware, conf_word_t("Report"));
    visit("Scanner", "ActionHacktools", self.scanner_action_hacktools, conf_word_t("Report"));
    visit("Scanner", "ActionInfectedArchive", self.scanner_action_infected_archive, conf_word_t("Report"));
    visit("Scanner", "ActionInfectedMail", self.scanner_action_infected_mail, conf_word_t("Report"));
    visit("Scanner", "ActionInfectedContainer", self.scanner_action_infected_container, conf_word_t("Report"));

    visit("Updater", "KvlDir", self.updater_kvl_dir, path_word(std::string()));
    visit("Updater", "KvlFile", self.updater_kvl_file, path_word(std::string()));
    visit("Updater", "LockFile", self.updater_lock_file, path_word(std::string()));
    visit("Updater", "ESLockfile", self.updater_es_lockfile, path_word(std::string()));
    visit("Updater", "WorkingDir", self.updater_working_dir, path_word(std::string()));
    // These three visits pass no kind, and set_mandatory_values never assigns these fields, so the
    // packaged map holds a fresh object's empty strings for them.
    visit("Updater", "ProxyLogin", self.updater_proxy_login);
    visit("Updater", "ProxyPassword", self.updater_proxy_password);
    visit("Updater", "ProxyServer", self.updater_proxy_server);
}

namespace {

// What a per-user file made now would hold: the packaged value of every key
// set for the user (the paths into the user's folder, the user, the words
// and numbers), under which an empty value reads.
boost::shared_ptr<const conf_map_if> per_user_values() {
    // Built anew on each call, so the packaged paths and user are whatever the values:: functions
    // return at that moment.
    scanner_conf_t made;
    made.set_mandatory_values();
    boost::shared_ptr<conf_file_t> map(new conf_file_t);
    made.write_values(*map);
    return map;
}

} // namespace

void scanner_conf_t::read_values(const conf_map_if& map) {
    const boost::shared_ptr<const conf_map_if> packaged = per_user_values();
    // The reader gets only the raw pointer, so holding packaged here keeps the packaged map alive
    // until the visit is over.
    conf_map_reader_t reader(map, packaged.get());
    visit_keys(*this, reader);
}

// A const member, so Self is const scanner_conf_t and the keys are listed without touching any
// field.
void scanner_conf_t::visit_kinds(conf_keys_t& keys) const { visit_keys(*this, keys); }

void scanner_conf_t::write_values(conf_map_if& map) {
    conf_map_writer_t writer(map);
    // The cast makes Self const, so the writer gets the same read-only instantiation as
    // visit_kinds instead of a mutable one.
    visit_keys(static_cast<const scanner_conf_t&>(*this), writer);
}

int scanner_conf_t::get_version() const { return 2; }

void scanner_conf_t::set_mandatory_values() {
    // Every path is built from these four directories, read once. For example, a kavex_dir of D
    // gives a pid file of D/kavexd.pid.
    const std::string dir = values::kavex_dir();
    const std::string tmp = values::tmp_dir();
    const std::string bases = values::bases();
    const std::string quarantine = values::quarantine();

    daemon_engine_path = dir + "/kavex32.dll";
    daemon_virus_base = bases + "/*.vdb";
    daemon_update_path = tmp + "/updates";
    daemon_busy_file = tmp + "/kavexd.bsy";
    // Backups and moved files share the quarantine directory, and the scanner's MoveFilesTo points
    // there too.
    daemon_backup_files_to = quarantine;
    daemon_move_files_to = quarantine;
    daemon_recode_nonprintable = false;
    daemon_notify_file = dir + "/.notify";
    daemon_pid_file = dir + "/kavexd.pid";
    daemon_socket = dir + "/.daemon";
    daemon_temp_path = tmp;
    daemon_user = values::user();
    // This is 60 seconds. The numbers and words from here on repeat those passed to the kinds in
    // visit_keys, so the two lists agree only while both are edited together.
    daemon_file_timeout = 60;

    scanner_engine_path = dir + "/kavex32.dll";
    scanner_enable_delete_archive_action = false;
    scanner_max_file_size_to_extract = 500000;
    scanner_scan_timeout = 0;
    scanner_virus_base = bases + "/*.vdb";
    scanner_update_path = tmp + "/updates";
    scanner_temp_path = tmp;
    scanner_move_files_to = quarantine;
    scanner_recode_nonprintable = false;
    scanner_output_mode = "Terminal";
    scanner_infected_files = "Report";
    scanner_suspicious_files = "Report";
    scanner_incurable_files = "Report";
    scanner_action_adware = "Report";
    scanner_action_dialers = "Report";
    scanner_action_jokes = "Report";
    scanner_action_riskware = "Report";
    scanner_action_hacktools = "Report";
    scanner_action_infected_archive = "Report";
    scanner_action_infected_mail = "Report";
    scanner_action_infected_container = "Report";

    updater_kvl_dir = tmp + "/kvl";
    updater_kvl_file = bases + "/update.kvl";
    updater_lock_file = dir + "/update.lock";
    updater_es_lockfile = tmp + "/es_update.lock";
    updater_working_dir = tmp + "/updater";
}

} // namespace pel
