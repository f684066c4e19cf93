#pragma once
// The graphical front ends that ask for a password and run a command as root,
// in the order they are preferred, with what was found of them here. Each
// front end is looked up once, on first need; one installed later is seen
// only by a new table (in the program: after a restart).
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

namespace pel {

class su_front_ends_t {
public:
    // How a front end takes the command it runs as root.
    enum kind_t {
        command_line,    // one argument: a line that root's shell runs
        argument_vector, // the program and its arguments, one argument each
        terminal_su,     // xterm running "su -c" with a line for root's shell
        terminal_sudo    // xterm running sudo with the program and arguments
    };

    struct row_t {
        int su_type;      // 1 su, 2 sudo
        int desktop;      // 1 KDE, 2 GNOME, 0 any
        const char* name; // the program looked up
        kind_t kind;
    };

    // `as_root`: the program already runs as root, so the command runs
    // without a front end and nothing is looked up.
    explicit su_front_ends_t(bool as_root);

    bool as_root() const { return as_root_; }

    // kdesu, kdesudo, gksu, gksudo, beesu (su), beesu (sudo), xterm (su),
    // xterm (sudo).
    static const std::vector<row_t>& rows();

    // The path found for a row, empty when its front end is missing.
    const std::string& path(std::size_t row);

    // The row's command format as it is logged: the path found followed by
    // the row's suffix, "%s" standing for the command; empty when missing.
    std::string format(std::size_t row);

    // Whether any front end of the su type (1 su, anything else sudo) exists.
    bool any_found(int su_type);

    // The row to use: the first found row of the su type made for `desktop`
    // (every row when it is 0), failing that the first found row of the su
    // type. -1 when none of that type was found.
    int choose(int su_type, int desktop);

    // The argument vector that runs `command` (the program first, then its
    // arguments) as root through the row's front end. Every piece of the
    // command stays one argument: where a shell line cannot be avoided
    // (a front end that takes one line, "su -c") the pieces are quoted for
    // that shell. `what`, what the command does in words, is printed by the
    // terminal rows under their title, before the password prompt, as it
    // is; the front ends that take one line have no place for it.
    std::vector<std::string> wrap(std::size_t row, const std::vector<std::string>& command,
                                  const std::string& what = std::string());

    // "gksu, kdesu, beesu or xterm." for su, "gksudo, kdesudo, beesu or
    // xterm." otherwise.
    static std::string packages(int su_type);

    // The titles of the terminal rows' windows.
    static std::string sudo_title();
    static std::string admin_title();

private:
    void look_up(std::size_t row);

    bool as_root_;
    std::vector<bool> looked_up_;
    std::vector<std::string> paths_;
    // HOME of the user, taken when the su terminal row is looked up, so that
    // root's command finds the user's desktop files (X authority).
    std::string home_;
};

// The program's table, made on first use for the real user id.
boost::shared_ptr<su_front_ends_t> su_front_ends();

} // namespace pel
