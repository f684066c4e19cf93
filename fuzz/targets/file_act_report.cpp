// The report of the program run as root, read back by the program that
// asked, and that program's command line split at NUL bytes. Either reads
// or fails with its own exception; what reads is written back the same.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fileact/act_failure.h"
#include "fileact/act_report.h"
#include "fileact/act_request.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const fileact::act_report_t report = fileact::parse_report(text);
        // Written back line by line, a report read reads the same.
        std::string again;
        for (const std::string& name : report.names.asides)
            again += fileact::aside_line(name);
        if (report.names.made)
            again += fileact::made_line(*report.names.made);
        for (const std::string& name : report.names.parts)
            again += fileact::part_line(name);
        if (report.names.set)
            again += fileact::set_line(report.names.asides.back());
        if (report.outcome)
            again += report.outcome->done
                         ? fileact::report_line(*report.outcome->done)
                         : fileact::report_line(fileact::act_failure_t(report.outcome->step, report.outcome->error));
        const fileact::act_report_t read_again = fileact::parse_report(again);
        FUZZ_CHECK(read_again.names.asides == report.names.asides && read_again.names.set == report.names.set &&
                   read_again.names.parts == report.names.parts && bool(read_again.outcome) == bool(report.outcome));
    } catch (const std::invalid_argument&) {
    }
    std::vector<std::string> args;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(text.substr(start, end - start));
    args.push_back(text.substr(start));
    try {
        const fileact::act_request_t request = fileact::parse_request(args);
        FUZZ_CHECK(fileact::parse_request(fileact::request_args(request)).judged == request.judged);
    } catch (const fileact::act_failure_t& e) {
        FUZZ_CHECK(e.step() == fileact::act_step_t::usage);
    }
    return 0;
}
