/*
 * Builds immutable daemon results: each constructor fills a fresh impl_t and only then publishes
 * it through a pointer to const, so copies share one record that is never modified afterwards.
 * about_sent derives a new record instead of changing the shared one. ok combines the error and
 * the code, and operator<< prints either the error or the full report.
 */
#include "kavexdc/daemon_result.h"

#include <ios>

// Empty path, no error and code 0, so ok() is false for a default result.
daemon_result_t::daemon_result_t() : pimpl_(std::make_shared<impl_t>()) {}

// A failed request keeps code 0 and empty lists.
daemon_result_t::daemon_result_t(const std::string& path, const boost::system::error_code& error) {
    auto impl = std::make_shared<impl_t>();
    impl->path_ = path;
    impl->error_ = error;
    pimpl_ = impl;
}

daemon_result_t::daemon_result_t(const std::string& path, uint32_t code, std::vector<std::string> report,
                                 std::vector<std::string> viruses, std::string cured_buffer) {
    auto impl = std::make_shared<impl_t>();
    impl->path_ = path;
    impl->code_ = code;
    impl->report_ = std::move(report);
    impl->viruses_ = std::move(viruses);
    impl->cured_buffer_ = std::move(cured_buffer);
    pimpl_ = impl;
}

const std::string& daemon_result_t::path() const { return pimpl_->path_; }
const boost::system::error_code& daemon_result_t::error() const { return pimpl_->error_; }
uint32_t daemon_result_t::code() const { return pimpl_->code_; }
const std::vector<std::string>& daemon_result_t::report() const { return pimpl_->report_; }
const std::vector<std::string>& daemon_result_t::viruses() const { return pimpl_->viruses_; }
const std::string& daemon_result_t::cured_buffer() const { return pimpl_->cured_buffer_; }
std::shared_ptr<const std::string> daemon_result_t::cured_content() const {
    // Aliasing constructor: the pointer addresses the buffer but shares ownership of the whole
    // record, so it stays valid after every daemon_result_t holding it is gone.
    return std::shared_ptr<const std::string>(pimpl_, &pimpl_->cured_buffer_);
}

const boost::optional<fileact::file_identity_t>& daemon_result_t::sent() const { return pimpl_->sent_; }
bool daemon_result_t::changed_while_read() const { return pimpl_->changed_while_read_; }

// Each field is copied, the cured buffer included, because impl_t cannot be copied and the
// original record must stay unchanged.
daemon_result_t daemon_result_t::about_sent(const boost::optional<fileact::file_identity_t>& sent, bool changed) const {
    auto impl = std::make_shared<impl_t>();
    impl->path_ = pimpl_->path_;
    impl->error_ = pimpl_->error_;
    impl->code_ = pimpl_->code_;
    impl->report_ = pimpl_->report_;
    impl->viruses_ = pimpl_->viruses_;
    impl->cured_buffer_ = pimpl_->cured_buffer_;
    impl->sent_ = sent;
    impl->changed_while_read_ = changed;
    // The record the default constructor allocates is dropped when pimpl_ is replaced.
    daemon_result_t result;
    result.pimpl_ = impl;
    return result;
}

// Needs both no error and exactly clean_code: 0x100001 is not ok.
bool daemon_result_t::ok() const { return !pimpl_->error_ && pimpl_->code_ == clean_code; }

namespace {

// Separators go only between items; an empty list writes nothing.
void join(std::ostream& os, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            os << ",\n";
        os << lines[i];
    }
}

} // namespace

std::ostream& operator<<(std::ostream& os, const daemon_result_t& result) {
    os << "daemon_result: ";
    // An error result prints only the error, without the path.
    if (result.error()) {
        os << "error " << result.error();
        return os;
    }
    // The flags are restored, so std::hex does not stay on the caller's stream; code 0x100000
    // prints as "result=0x100000".
    const std::ios_base::fmtflags saved = os.flags();
    os << "path=" << result.path() << " result=0x" << std::hex << result.code();
    os.flags(saved);
    os << " report={";
    join(os, result.report());
    os << "}, viruses={";
    join(os, result.viruses());
    os << "}";
    return os;
}
