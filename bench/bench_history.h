#pragma once
// A long-lived user's state in the current home: ".results" and ".journal"
// of N records each, written by the program's own code in a child process.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/version.hpp>

#include <gtk/gtk.h>

#include "base/values.h"
#include "base/pel_io.h"
#include "threats/file_result.h"
#include "threats/result_list_archive.h"
#include "journal/journal.h"

namespace bench {

// The result list as its file holds it: rows of files not known.
struct result_file_t {
    std::vector<pel::file_result_t> records;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        std::vector<pel::listed_result_t> rows;
        rows.reserve(records.size());
        for (const pel::file_result_t& r : records)
            rows.push_back(pel::listed_result_t{r, boost::none});
        pel::save_result_list(ar, rows);
    }
};

} // namespace bench

BOOST_CLASS_VERSION(bench::result_file_t, pel::result_list_version)

namespace bench {

inline void write_history(long records) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The journal alone, without the program around it: it would pop up
        // and sound every record. The result list is written as its file
        // holds it: filling a list row by row first would take minutes.
        gtk_init(nullptr, nullptr);
        pel::pel_io = new pel::pel_io_t();
        result_file_t list;
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        for (long i = 0; i < records; ++i) {
            const std::string path = "/home/user/Downloads/batch-" + std::to_string(i % 300) + "/file-" +
                                     std::to_string(i) + (i % 10 == 0 ? ".zip" : ".exe");
            const std::string report =
                i % 10 == 0 ? path + " - archive ZIP\n>" + path + "/setup.exe infected with Trojan.Win32.Agent.abcd\n"
                            : path + " infected with EICAR-Test-File\n";
            const pel::file_result_t record(path, pel::file_result_t::src_scanner, report, now - (records - i) * 60,
                                            kavex::ipc::action_status_nothing);
            list.records.push_back(record);
            pel::journal()->mess(pel::notify::threat_detected, "Scanner", path + " infected with EICAR-Test-File");
        }
        while (pel::pel_io->queued() > 0)
            g_main_context_iteration(nullptr, FALSE);
        std::ostringstream os;
        {
            boost::archive::text_oarchive ar(os);
            const result_file_t& object = list;
            ar << object;
        }
        std::ofstream(pel::values::kavex_dir() + "/.results") << os.str();
        pel::journal()->store();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "writing the history failed\n");
        std::exit(1);
    }
}

} // namespace bench
