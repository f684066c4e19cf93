#pragma once
// The scanning daemon's, scanner's and updater's settings: the per-user
// "kavex32.ini", made from the system file with every path pointed into the
// user's "$HOME/.kavex".
#include <string>

#include "conf/common_conf.h"

namespace pel {

class scanner_conf_t : public common_conf_t {
public:
    scanner_conf_t();

    void read_values(const conf_map_if& map) override;
    void write_values(conf_map_if& map) override;
    int get_version() const override;

    // The per-user values of a file made from the system one; the proxy keys
    // are left as read.
    void set_mandatory_values();

    std::string daemon_engine_path;
    std::string daemon_virus_base;
    std::string daemon_update_path;
    std::string daemon_busy_file;
    std::string daemon_backup_files_to;
    std::string daemon_move_files_to;
    bool daemon_recode_nonprintable = false;
    std::string daemon_notify_file;
    std::string daemon_pid_file;
    std::string daemon_socket;
    std::string daemon_temp_path;
    std::string daemon_user;
    int daemon_file_timeout = 0;

    std::string scanner_engine_path;
    bool scanner_enable_delete_archive_action = false;
    int scanner_max_file_size_to_extract = 0;
    int scanner_scan_timeout = 0;
    std::string scanner_virus_base;
    std::string scanner_update_path;
    std::string scanner_temp_path;
    std::string scanner_move_files_to;
    bool scanner_recode_nonprintable = false;
    std::string scanner_output_mode;
    std::string scanner_infected_files;
    std::string scanner_suspicious_files;
    std::string scanner_incurable_files;
    std::string scanner_action_adware;
    std::string scanner_action_dialers;
    std::string scanner_action_jokes;
    std::string scanner_action_riskware;
    std::string scanner_action_hacktools;
    std::string scanner_action_infected_archive;
    std::string scanner_action_infected_mail;
    std::string scanner_action_infected_container;

    std::string updater_kvl_dir;
    std::string updater_kvl_file;
    std::string updater_lock_file;
    std::string updater_es_lockfile;
    std::string updater_proxy_login;
    std::string updater_proxy_password;
    std::string updater_proxy_server;
    std::string updater_working_dir;

protected:
    void visit_kinds(conf_keys_t& keys) const override;

private:
    template <class Self, class Visitor>
    static void visit_keys(Self& self, Visitor& visit);
};

} // namespace pel
