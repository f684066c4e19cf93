#pragma once
// One scan mode: a named set of path lists that says what an on-demand scan
// covers. The built-in modes are constant (their names are fixed and they
// are never written to the user's file); a mode the user made follows his
// ticks and may be renamed. Modes are held through intrusive pointers on the
// GTK thread.
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "base/archive_elements.h"
#include "scanner/path_list.h"

namespace pel {

class scan_mode_t;

// GTK thread only: the count is not atomic.
void intrusive_ptr_add_ref(scan_mode_t* mode);
void intrusive_ptr_release(scan_mode_t* mode);

class scan_mode_t {
public:
    typedef boost::intrusive_ptr<scan_mode_t> ptr_t;

    // For reading the user's file.
    scan_mode_t() = default;
    scan_mode_t(bool constant, bool editable, const std::string& name, const std::vector<path_list_t>& lists);

    bool is_const() const { return constant_; }
    bool is_editable() const { return editable_; }
    const std::string& name() const { return name_; }
    void set_name(const std::string& name) { name_ = name; }
    std::vector<path_list_t>& path_lists() { return lists_; }
    const std::vector<path_list_t>& path_lists_const() const { return lists_; }

    // The holder count is not stored.
    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        ar << constant_ << editable_ << name_ << lists_;
    }
    // The path lists are read one at a time: however many the file
    // announces, only those it holds are allocated.
    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/) {
        vector_elements_t<path_list_t> lists(lists_);
        ar >> constant_ >> editable_ >> name_ >> lists;
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    // The built-in modes, made on first use and kept until the program ends.
    static ptr_t express_mode();
    static ptr_t full_mode();
    static ptr_t custom_mode();

private:
    friend void intrusive_ptr_add_ref(scan_mode_t* mode);
    friend void intrusive_ptr_release(scan_mode_t* mode);

    bool constant_ = false;
    bool editable_ = false;
    std::string name_;
    std::vector<path_list_t> lists_;
    int holders_ = 0;
};

} // namespace pel

BOOST_CLASS_VERSION(pel::scan_mode_t, 0)
