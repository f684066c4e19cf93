/*
 * Stages settings files and agent requests, then applies them in commit. add_file writes each file
 * aside at once, while add_agent_request only records the id's address and the parameters. commit
 * sends every request, then puts every file in place, then runs the callbacks.
 */
#include "conf/conf_store.h"

#include <libintl.h>

#include <utility>

#include <boost/system/system_error.hpp>

#include "base/file_aside.h"
#include "base/pel_error.h"

namespace pel {

namespace {

pel_error_t save_error(const std::string& path, int err) {
    return pel_error_t("", gettext("Failed to open config file for saving:") + path, err);
}

} // namespace

conf_store_t::conf_store_t() {}

conf_store_t::~conf_store_t() {}

void conf_store_t::add_file(const std::string& path, const std::string& content) {
    try {
        std::unique_ptr<pel_utils::file_aside_t> file(new pel_utils::file_aside_t(path, content, 0600));
        files_.push_back(std::move(file));
    } catch (const boost::system::system_error& e) {
        throw save_error(path, e.code().value());
    }
}

void conf_store_t::add_agent_request(const pel_agent::agent_app_id_t& id, const agent_client_if::params_t& params) {
    requests_.push_back(std::make_pair(&id, params));
}

void conf_store_t::on_commit(const std::function<void()>& done) { done_.push_back(done); }

void conf_store_t::commit() {
    // Requests go first, so a set_config that throws leaves every file unplaced and nothing queued
    // is cleared.
    for (const auto& request : requests_)
        agent_client().set_config(*request.first, request.second);
    requests_.clear();
    for (const auto& file : files_) {
        try {
            file->put_in_place();
        } catch (const boost::system::system_error& e) {
            // The failing file's path and error code are rethrown as pel_error_t; files after it
            // are not put in place.
            throw save_error(file->path(), e.code().value());
        }
    }
    files_.clear();
    for (const auto& done : done_)
        done();
    done_.clear();
}

} // namespace pel
