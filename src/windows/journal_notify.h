#pragma once
// The pop-up at the bottom right of the screen that announces new journal
// records with their sound: it pages through the records it was given, hides
// after the configured time unless the pointer keeps moving over it, hides
// at a click, and offers to open the journal. GTK thread only.
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "windows/conf_clock.h"
#include "journal/journal_message.h"

namespace pel {

class glade_xml_t;

class journal_notify_t {
public:
    struct impl;

    // The widgets are those of the journal window's form.
    journal_notify_t(const glade_xml_t& form, const conf_clock_t& env);

    // Plays the record's sound, queues it and shows the latest record.
    void notify(const message_t& m);
    // Queues the record quietly; one whose text equals the last queued
    // record's is left out.
    void add(const message_t& m);

private:
    boost::shared_ptr<impl> impl_;

public:
    // The user asked for the journal window.
    boost::signals2::signal<void()>& on_show_journal;
};

} // namespace pel
