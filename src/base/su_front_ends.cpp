#include "base/su_front_ends.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <libintl.h>

#include "base/pel_system.h"
#include "base/shell_quote.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Runs one look-up command without a shell; its output, newlines removed, is
// the path found. A look-up program that is missing, or does not answer in
// time, finds nothing.
std::string run_look_up(const std::string& program, const std::vector<std::string>& args,
                        const std::string& shown_command, const std::string& name) {
    std::string err;
    std::string out = get_local_output(program, args, err);
    out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
    err.erase(std::remove(err.begin(), err.end(), '\n'), err.end());
    if (!err.empty())
        PEL_LOG(LOG_DEBUG, "pel_su: find: " << shown_command << ": " << err);
    if (!out.empty())
        PEL_LOG(LOG_DEBUG, "pel_su: found: " << name << ": " << out);
    return out;
}

std::string find_front_end(const std::string& name, bool ask_kde) {
    std::string path = run_look_up("which", {"which", name}, "which " + name, name);
    if (path.empty() && ask_kde)
        path = run_look_up("kde4-config", {"kde4-config", "--path", "exe", "--locate", name},
                           "kde4-config --path exe --locate", name);
    return path;
}

// The shell script of the terminal rows. The title, what the command does
// and the command come as positional parameters, so nothing in them is read
// as shell text here; printf prints them as they are, where echo would read
// their backslashes.
const char* const su_script = "printf '%s\\n' \"$1\"; [ -z \"$2\" ] || printf '\\n%s\\n\\n' \"$2\"; su -c \"$3\"";
const char* const sudo_script =
    "printf '%s\\n' \"$1\"; [ -z \"$2\" ] || printf '\\n%s\\n\\n' \"$2\"; shift 2; sudo -- \"$@\"";

// The terminal's size: the title and the prompt alone fit the small one;
// with what the command does, the text has room above the prompt.
const char* terminal_size(const std::string& what) { return what.empty() ? "60x10" : "80x24"; }

} // namespace

su_front_ends_t::su_front_ends_t(bool as_root)
    : as_root_(as_root), looked_up_(rows().size(), false), paths_(rows().size()) {}

const std::vector<su_front_ends_t::row_t>& su_front_ends_t::rows() {
    static const std::vector<row_t> table = {
        {1, 1, "kdesu", command_line},  {2, 1, "kdesudo", command_line},  {1, 2, "gksu", command_line},
        {2, 2, "gksudo", command_line}, {1, 0, "beesu", argument_vector}, {2, 0, "beesu", argument_vector},
        {1, 0, "xterm", terminal_su},   {2, 0, "xterm", terminal_sudo},
    };
    return table;
}

std::string su_front_ends_t::sudo_title() { return gettext("Kavex for Linux: Enter sudo password"); }

std::string su_front_ends_t::admin_title() { return gettext("Kavex for Linux: Enter administrator password"); }

void su_front_ends_t::look_up(std::size_t row) {
    if (looked_up_.at(row))
        return;
    const row_t& r = rows()[row];
    paths_[row] = find_front_end(r.name, r.kind == command_line && r.desktop == 1);
    if (r.kind == terminal_su) {
        const char* home = std::getenv("HOME");
        home_ = home ? home : "";
    }
    looked_up_[row] = true;
}

const std::string& su_front_ends_t::path(std::size_t row) {
    look_up(row);
    return paths_[row];
}

std::string su_front_ends_t::format(std::size_t row) {
    const std::string& p = path(row);
    if (p.empty())
        return std::string();
    switch (rows()[row].kind) {
    case command_line:
        return p + " \"%s\"";
    case argument_vector:
        return p + " %s";
    case terminal_su:
        return p + (boost::format(" -geometry 60x10 -T \"%s\" -e \"echo %s; su -c \\\"HOME=%s %%s\\\"\"") %
                    admin_title() % admin_title() % home_)
                       .str();
    case terminal_sudo:
        return p + (boost::format(" -geometry 60x10 -T \"%s\" -e \"echo %s; sudo %%s\"") % sudo_title() % sudo_title())
                       .str();
    }
    return std::string();
}

bool su_front_ends_t::any_found(int su_type) {
    const int type = su_type == 1 ? 1 : 2;
    bool found = false;
    for (std::size_t i = 0; i < rows().size(); ++i)
        if (rows()[i].su_type == type && !path(i).empty())
            found = true;
    return found;
}

int su_front_ends_t::choose(int su_type, int desktop) {
    su_type = su_type == 1 ? 1 : 2;
    for (std::size_t i = 0; i < rows().size(); ++i)
        look_up(i);
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const row_t& r = rows()[i];
        if (r.su_type == su_type && (desktop == 0 || r.desktop == desktop) && !paths_[i].empty())
            return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < rows().size(); ++i)
        if (rows()[i].su_type == su_type && !paths_[i].empty())
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> su_front_ends_t::wrap(std::size_t row, const std::vector<std::string>& command,
                                               const std::string& what) {
    std::vector<std::string> argv(1, path(row));
    switch (rows()[row].kind) {
    case command_line:
        // These front ends hand the line to root's shell (or split it the
        // way a shell does): each piece goes quoted.
        argv.push_back(pel_utils::shell_join(command));
        break;
    case argument_vector:
        argv.insert(argv.end(), command.begin(), command.end());
        break;
    case terminal_su:
        argv.insert(argv.end(), {"-geometry", terminal_size(what), "-T", admin_title(), "-e", "/bin/sh", "-c",
                                 su_script, "sh", admin_title(), what,
                                 "HOME=" + pel_utils::shell_quote(home_) + " " + pel_utils::shell_join(command)});
        break;
    case terminal_sudo:
        argv.insert(argv.end(), {"-geometry", terminal_size(what), "-T", sudo_title(), "-e", "/bin/sh", "-c",
                                 sudo_script, "sh", sudo_title(), what});
        argv.insert(argv.end(), command.begin(), command.end());
        break;
    }
    return argv;
}

std::string su_front_ends_t::packages(int su_type) {
    return su_type == 1 ? "gksu, kdesu, beesu or xterm." : "gksudo, kdesudo, beesu or xterm.";
}

boost::shared_ptr<su_front_ends_t> su_front_ends() {
    static const boost::shared_ptr<su_front_ends_t> table = boost::make_shared<su_front_ends_t>(getuid() == 0);
    return table;
}

} // namespace pel
