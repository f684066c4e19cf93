#pragma once
// A long-lived user's state in the current home: ".results" and ".journal"
// of N records each, written by the program's own code in a child process.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtk/gtk.h>

#include "base/values.h"
#include "core/pel_io.h"
#include "threats/file_result.h"
#include "threats/report_helpers.h"
#include "threats/results_treeview.h"
#include "windows/journal.h"

namespace bench {

inline void write_history(long records) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The lists alone, without the program around them: its journal
        // would pop up and sound every record.
        gtk_init(nullptr, nullptr);
        pel::pel_io = new pel::pel_io_t();
        pel::results_treeview_t list(gtk_tree_view_new(), pel::values::kavex_dir() + "/.results");
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        for (long i = 0; i < records; ++i) {
            const std::string path = "/home/user/Downloads/batch-" + std::to_string(i % 300) + "/file-" +
                                     std::to_string(i) + (i % 10 == 0 ? ".zip" : ".exe");
            const std::string report =
                i % 10 == 0 ? path + " - archive ZIP\n>" + path + "/setup.exe infected with Trojan.Win32.Agent.abcd\n"
                            : path + " infected with EICAR-Test-File\n";
            const pel::file_result_t record(path, pel::file_result_t::src_scanner, report, now - (records - i) * 60,
                                            kavex::ipc::action_status_nothing);
            list.add(record, pel::parse_report(report));
            pel::journal()->mess(pel::notify::threat_detected, "Scanner", path + " infected with EICAR-Test-File");
        }
        while (pel::pel_io->queued() > 0)
            g_main_context_iteration(nullptr, FALSE);
        list.store_results();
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
