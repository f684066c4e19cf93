#pragma once
// The reports a statistics object was given, in order: each an object's path
// and the entries of its report. A report once added never changes, and
// copies of the list share the reports: a copy costs a pointer per report,
// not their text (the statistics files are written from such a copy, on a
// thread of their own, while the list goes on growing). Otherwise a list of
// values: reading gives the reports themselves, and two lists are equal when
// their reports are.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/iterator/indirect_iterator.hpp>

#include "kavexdc/parser/entry.h"

namespace kavex {
namespace stats {

class reports_t {
public:
    typedef std::pair<std::string, std::vector<parser::entry_t>> value_type;

private:
    typedef std::vector<std::shared_ptr<const value_type>> shared_t;

public:
    typedef boost::indirect_iterator<shared_t::const_iterator> const_iterator;
    typedef const_iterator iterator;
    typedef boost::indirect_iterator<shared_t::const_reverse_iterator> const_reverse_iterator;
    typedef const value_type& const_reference;
    typedef const_reference reference;
    typedef std::size_t size_type;

    size_type size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return const_iterator(items_.begin()); }
    const_iterator end() const { return const_iterator(items_.end()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(items_.rbegin()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(items_.rend()); }
    const value_type& operator[](size_type i) const { return *items_[i]; }

    void push_back(value_type report) { items_.push_back(std::make_shared<const value_type>(std::move(report))); }
    void emplace_back(const std::string& path, const std::vector<parser::entry_t>& entries) {
        items_.push_back(std::make_shared<const value_type>(path, entries));
    }
    void clear() { items_.clear(); }

    bool operator==(const reports_t& o) const { return size() == o.size() && std::equal(begin(), end(), o.begin()); }
    bool operator!=(const reports_t& o) const { return !(*this == o); }

private:
    shared_t items_;
};

} // namespace stats
} // namespace kavex
