#pragma once
// Runs one command as root: through a graphical front end that asks for the
// password, chosen by the way root is asked for (su or sudo) and by the
// running desktop, or directly when the program already runs as root.
//
// The command is a program and its arguments, never a shell line: a file
// name among the arguments reaches the program as that one argument, whatever
// it contains, through every front end.
//
// Nothing here waits: the question of how root is asked for is answered when
// the person answers it, the command runs as a child, and what became of it
// is told through the signals below, on the GTK thread.
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/optional.hpp>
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
    // The answer to the question of how root is asked for; none when the
    // person cancelled it.
    typedef boost::function<void(const boost::optional<su_type>&)> su_answer_t;
    // Asks that question about the command whose text, what it does in
    // words, is the first argument (empty when the caller has none), and
    // gives the answer to the second, at once or later, on the GTK thread.
    typedef boost::function<void(const std::string&, const su_answer_t&)> su_chooser_t;

    struct impl;

private:
    // Declared first: the signal references below are bound to it.
    boost::shared_ptr<impl> impl_;

public:
    // The chooser is asked at every start. The program's table of front ends
    // is used, taken when the first command is answered.
    pel_su_t(const command_t& command, const su_chooser_t& chooser);
    // The same with a table of front ends of the caller's.
    pel_su_t(const command_t& command, const su_chooser_t& chooser,
             const boost::shared_ptr<su_front_ends_t>& front_ends);
    // The same with what the command does in words, made from the values
    // the command is made from: given to the chooser and to the front end,
    // wherever root is asked for it.
    pel_su_t(const command_t& command, const std::string& what, const su_chooser_t& chooser,
             const boost::shared_ptr<su_front_ends_t>& front_ends);
    // Copies share one command and one child.
    pel_su_t(const pel_su_t& other);
    pel_su_t& operator=(const pel_su_t&) = delete;

    // Asks the chooser and returns, at once. The command as it is now is
    // started once the answer comes (a new child even while an earlier one
    // runs): started and then the exits follow. When the person cancels, no
    // front end of the chosen type is installed (the person is told which
    // packages would do) or no child can be made (logged), nothing starts
    // and not_started says so. Throws pel_error_t for an empty command.
    void start();
    // SIGTERM to the running front end's process group (its exit still
    // comes); a start still waiting for its answer starts nothing and says
    // nothing.
    void stop();
    // The front ends started from now on get SIGTERM when the program ends,
    // even by SIGKILL: a password window left open would otherwise run its
    // command once answered, with nobody to act on its end. A terminal's end
    // hangs up the su or sudo in it, and a front end of the person's own gets
    // the signal itself; one that became root through a set-user-ID bit
    // loses it (the system's rule), and only the caller's own records can
    // settle what its command does after the program's end.
    void end_with_program();

    // The text goes with its command: a command set without one is asked
    // for without a text, never with the one of the command before.
    void set_command(const command_t& command, const std::string& what = std::string());
    command_t get_command() const;
    std::string get_what() const;

    // The shell runner's signals: the raw wait status of the front end (or,
    // as root, of the command itself).
    boost::signals2::signal<void()>& started;
    boost::signals2::signal<void(int)>& exited_gui;
    boost::signals2::signal<void(int)>& exited_reaper;
    // Nothing was started for a start(): true when the person cancelled the
    // question, false when no front end is installed or no child could be
    // made.
    boost::signals2::signal<void(bool)>& not_started;
};

// What became of a command run as root: it ended with `status` (a raw wait
// status), or the person cancelled the question and nothing ran.
struct su_outcome_t {
    bool cancelled;
    int status;
};

} // namespace pel
