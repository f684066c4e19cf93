#pragma once
// The outcome of one daemon request for one path. Copies share one record that
// never changes, so results pass cheaply between threads.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/system/error_code.hpp>

#include "fileact/file_identity.h"

class daemon_result_t {
public:
    // 0x100000 alone is the daemon's code for a clean object.
    static const uint32_t clean_code = 0x100000;

    daemon_result_t();
    daemon_result_t(const std::string& path, const boost::system::error_code& error);
    // Taken by value: a cured content can be large, and is moved in.
    daemon_result_t(const std::string& path, uint32_t code, std::vector<std::string> report,
                    std::vector<std::string> viruses, std::string cured_buffer);

    const std::string& path() const;
    const boost::system::error_code& error() const;
    uint32_t code() const;
    const std::vector<std::string>& report() const;
    const std::vector<std::string>& viruses() const;
    const std::string& cured_buffer() const;
    // The same content, shared with this result and never copied (it may be
    // as large as the file): it lives as long as the last holder of either.
    std::shared_ptr<const std::string> cured_content() const;

    bool ok() const;

    // For the answer to a file a scan sent: that file as the scan found it,
    // no later than when its path was handed to the daemon (none for what
    // was no regular file, and for any other request), and whether it
    // changed, or another file was put at its path, between then and the
    // answer.
    const boost::optional<fileact::file_identity_t>& sent() const;
    bool changed_while_read() const;
    // This answer, said of the file sent.
    daemon_result_t about_sent(const boost::optional<fileact::file_identity_t>& sent, bool changed) const;

    struct impl_t {
        impl_t() : code_(0) {}
        impl_t(const impl_t&) = delete;
        impl_t& operator=(const impl_t&) = delete;

        std::string path_;
        boost::system::error_code error_;
        uint32_t code_;
        std::vector<std::string> report_;
        std::vector<std::string> viruses_;
        std::string cured_buffer_;
        boost::optional<fileact::file_identity_t> sent_;
        bool changed_while_read_ = false;
    };

private:
    std::shared_ptr<const impl_t> pimpl_;
};

std::ostream& operator<<(std::ostream& os, const daemon_result_t& result);
