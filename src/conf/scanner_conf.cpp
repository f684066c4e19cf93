#include "conf/scanner_conf.h"

#include <climits>

#include "base/values.h"
#include "conf/conf_bool.h"
#include "conf/conf_map_reader.h"
#include "conf/conf_map_writer.h"
#include "conf/conf_number.h"

namespace pel {

scanner_conf_t::scanner_conf_t() {}

template <class Self, class Visitor>
void scanner_conf_t::visit_keys(Self& self, Visitor& visit) {
    visit("Daemon", "EnginePath", self.daemon_engine_path);
    visit("Daemon", "VirusBase", self.daemon_virus_base);
    visit("Daemon", "UpdatePath", self.daemon_update_path);
    visit("Daemon", "BusyFile", self.daemon_busy_file);
    visit("Daemon", "BackupFilesTo", self.daemon_backup_files_to);
    visit("Daemon", "MoveFilesTo", self.daemon_move_files_to);
    visit("Daemon", "RecodeNonprintable", self.daemon_recode_nonprintable, conf_bool_t(false));
    visit("Daemon", "NotifyFile", self.daemon_notify_file);
    visit("Daemon", "PidFile", self.daemon_pid_file);
    visit("Daemon", "Socket", self.daemon_socket);
    visit("Daemon", "TempPath", self.daemon_temp_path);
    visit("Daemon", "User", self.daemon_user);
    // The Settings window writes the monitor's per-file time-out here, in
    // seconds.
    visit("Daemon", "FileTimeout", self.daemon_file_timeout,
          conf_number_t(0, conf_number_t::max_file_timeout * 60, 60));

    visit("Scanner", "EnginePath", self.scanner_engine_path);
    visit("Scanner", "EnableDeleteArchiveAction", self.scanner_enable_delete_archive_action, conf_bool_t(false));
    visit("Scanner", "MaxFileSizeToExtract", self.scanner_max_file_size_to_extract, conf_number_t(0, INT_MAX, 500000));
    visit("Scanner", "ScannerScanTimeout", self.scanner_scan_timeout, conf_number_t(0, INT_MAX, 0));
    visit("Scanner", "VirusBase", self.scanner_virus_base);
    visit("Scanner", "UpdatePath", self.scanner_update_path);
    visit("Scanner", "TempPath", self.scanner_temp_path);
    visit("Scanner", "MoveFilesTo", self.scanner_move_files_to);
    visit("Scanner", "RecodeNonprintable", self.scanner_recode_nonprintable, conf_bool_t(false));
    visit("Scanner", "OutputMode", self.scanner_output_mode);
    visit("Scanner", "InfectedFiles", self.scanner_infected_files);
    visit("Scanner", "SuspiciousFiles", self.scanner_suspicious_files);
    visit("Scanner", "IncurableFiles", self.scanner_incurable_files);
    visit("Scanner", "ActionAdware", self.scanner_action_adware);
    visit("Scanner", "ActionDialers", self.scanner_action_dialers);
    visit("Scanner", "ActionJokes", self.scanner_action_jokes);
    visit("Scanner", "ActionRiskware", self.scanner_action_riskware);
    visit("Scanner", "ActionHacktools", self.scanner_action_hacktools);
    visit("Scanner", "ActionInfectedArchive", self.scanner_action_infected_archive);
    visit("Scanner", "ActionInfectedMail", self.scanner_action_infected_mail);
    visit("Scanner", "ActionInfectedContainer", self.scanner_action_infected_container);

    visit("Updater", "KvlDir", self.updater_kvl_dir);
    visit("Updater", "KvlFile", self.updater_kvl_file);
    visit("Updater", "LockFile", self.updater_lock_file);
    visit("Updater", "ESLockfile", self.updater_es_lockfile);
    visit("Updater", "WorkingDir", self.updater_working_dir);
    visit("Updater", "ProxyLogin", self.updater_proxy_login);
    visit("Updater", "ProxyPassword", self.updater_proxy_password);
    visit("Updater", "ProxyServer", self.updater_proxy_server);
}

void scanner_conf_t::read_values(const conf_map_if& map) {
    conf_map_reader_t reader(map);
    visit_keys(*this, reader);
}

void scanner_conf_t::write_values(conf_map_if& map) {
    conf_map_writer_t writer(map);
    visit_keys(static_cast<const scanner_conf_t&>(*this), writer);
}

int scanner_conf_t::get_version() const { return 2; }

void scanner_conf_t::set_mandatory_values() {
    const std::string dir = values::kavex_dir();
    const std::string tmp = values::tmp_dir();
    const std::string bases = values::bases();
    const std::string quarantine = values::quarantine();

    daemon_engine_path = dir + "/kavex32.dll";
    daemon_virus_base = bases + "/*.vdb";
    daemon_update_path = tmp + "/updates";
    daemon_busy_file = tmp + "/kavexd.bsy";
    daemon_backup_files_to = quarantine;
    daemon_move_files_to = quarantine;
    daemon_recode_nonprintable = false;
    daemon_notify_file = dir + "/.notify";
    daemon_pid_file = dir + "/kavexd.pid";
    daemon_socket = dir + "/.daemon";
    daemon_temp_path = tmp;
    daemon_user = values::user();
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
