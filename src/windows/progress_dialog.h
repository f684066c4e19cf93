#pragma once
// A small window with a message, a progress bar and a Cancel button for a
// long operation on the GTK thread. It stops nothing itself: the operation
// asks canceled() between its steps. It cannot be closed from the window
// manager; it goes with the object.
#include <string>

#include <boost/shared_ptr.hpp>

namespace pel {

class progress_dialog_t {
public:
    struct impl;

    // Creates and shows the window.
    explicit progress_dialog_t(const std::string& text);

    // Fractions above 1 are shown as 1.
    void set_progress(double fraction);
    // True once Cancel has been pressed.
    bool canceled() const;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
