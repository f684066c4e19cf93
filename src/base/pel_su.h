#pragma once
// Runs one command as root: through a graphical front end that asks for the
// password, chosen by the way root is asked for (su or sudo) and by the
// running desktop, or directly when the program already runs as root.
//
// The command is a program and its arguments, never a shell line: a file
// name among the arguments reaches the program as that one argument, whatever
// it contains, through every front end.
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

namespace pel {

class su_front_ends_t;

class pel_su_t {
public:
    // How root is asked for: the root password or the user's own.
    enum su_type { su = 1, sudo = 2 };

    // The user cancelled the question of su or sudo; nothing was started.
    class cancel : public std::logic_error {
    public:
        cancel() : std::logic_error("password canceled") {}
    };

    typedef std::vector<std::string> command_t;
    typedef boost::function<su_type()> su_type_function_t;

    struct impl;

private:
    // Declared first: the signal references below are bound to it.
    boost::shared_ptr<impl> impl_;

public:
    // The su type is asked from `su_type_function` at every start; it may
    // throw cancel. The program's table of front ends is used.
    pel_su_t(const command_t& command, const su_type_function_t& su_type_function);
    // The same with a table of front ends of the caller's.
    pel_su_t(const command_t& command, const su_type_function_t& su_type_function,
             const boost::shared_ptr<su_front_ends_t>& front_ends);
    // Copies share one command and one child.
    pel_su_t(const pel_su_t& other);
    pel_su_t& operator=(const pel_su_t&) = delete;

    // Starts the command (a new child even while an earlier one runs) and
    // returns true. When no front end of the chosen type is installed it
    // tells the user which packages would do, starts nothing and returns
    // false. Throws cancel when the user cancels, pel_error_t for an empty
    // command, and what the shell runner throws when no child can be made.
    bool start();

    void set_command(const command_t& command);
    command_t get_command() const;

    // The shell runner's signals: the raw wait status of the front end (or,
    // as root, of the command itself).
    boost::signals2::signal<void()>& started;
    boost::signals2::signal<void(int)>& exited_gui;
    boost::signals2::signal<void(int)>& exited_reaper;
};

} // namespace pel
