#pragma once
// A sounds page on a test window, bound to the sound player as the settings
// window binds it, and the settings and clock the player and the pop-up read.
#include <ctime>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtk/gtk.h>

#include "conf/pel_conf.h"
#include "windows/conf_clock.h"
#include "windows/pel_sound.h"
#include "windows/sounds_view.h"
#include "windows/test_window.h"

namespace kavex_test {

// Settings and a clock that the test sets.
struct sound_env_t {
    sound_env_t() {
        conf.PlaySound = true;
        conf.Notify = true;
        conf.NotifyTimeout = 5;
        now = local_time(10, 0);
    }

    pel::conf_clock_t env() {
        pel::conf_clock_t c;
        c.conf = [this]() -> const pel::pel_conf_t& { return conf; };
        c.now = [this] { return now; };
        return c;
    }

    // A moment of 2 January 2024 at the given local hour and minute.
    static time_t local_time(int hour, int minute, int second = 0) {
        struct tm t = {};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 0;
        t.tm_mday = 2;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        t.tm_isdst = -1;
        return mktime(&t);
    }

    pel::pel_conf_t conf;
    time_t now;
};

struct sounds_page_t {
    sounds_page_t()
        : tree(window.add(GTK_TREE_VIEW(gtk_tree_view_new()), true)),
          entry(window.add(GTK_COMBO_BOX_ENTRY(gtk_combo_box_entry_new_text()))),
          sound_toggle(window.add(GTK_TOGGLE_BUTTON(gtk_check_button_new_with_label("Play sounds")))),
          notify_toggle(window.add(GTK_TOGGLE_BUTTON(gtk_check_button_new_with_label("Show notifications")))),
          play(window.add(GTK_BUTTON(gtk_button_new_with_label("Play")))),
          open(window.add(GTK_BUTTON(gtk_button_new_with_label("Open")))),
          view(tree, entry, sound_toggle, notify_toggle, play, open),
          binding(new pel::pel_sound_t::binding_t(&view)) {
        window.show();
    }
    // The player lets go of the page before the page's widgets go.
    ~sounds_page_t() {
        if (bound) {
            static sound_env_t silent;
            silent.conf.PlaySound = false;
            pel::pel_sound_t::instance().init(boost::shared_ptr<pel::pel_sound_t::binding_t>(), silent.env(), "",
                                              "fakesink");
        }
    }
    sounds_page_t(const sounds_page_t&) = delete;
    sounds_page_t& operator=(const sounds_page_t&) = delete;

    // Binds the player to this page with the test's settings; GStreamer
    // plays into a sink that needs no sound device.
    void bind_player(sound_env_t& env, const std::string& library = "libgstreamer-1.0.so.0") {
        pel::pel_sound_t::instance().init(binding, env.env(), library, "fakesink");
        bound = true;
    }

    std::string entry_text() const { return gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(entry)))); }

    test_window_t window;
    GtkTreeView* tree;
    GtkComboBoxEntry* entry;
    GtkToggleButton* sound_toggle;
    GtkToggleButton* notify_toggle;
    GtkButton* play;
    GtkButton* open;
    pel::sounds_view_t view;
    boost::shared_ptr<pel::pel_sound_t::binding_t> binding;
    bool bound = false;
};

} // namespace kavex_test
