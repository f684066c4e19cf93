#pragma once
// Program-wide flags about processing pending GTK events from inside long
// operations. Touched on the main thread only.
namespace pel {

class do_main_iteraction_t {
public:
    // The single object, created on first use and kept until exit.
    static do_main_iteraction_t* instance();

    // Set by the hidden command-line option -i/--iter.
    bool iteration_mode = false;

    // True while pending events are processed from inside an operation; the
    // control panel does not refresh meanwhile.
    bool active() const { return active_; }
    void set_active(bool value) { active_ = value; }

private:
    do_main_iteraction_t() = default;
    bool active_ = false;
};

} // namespace pel
