#pragma once
// The result-list files (".results", ".sc_results"): one entry per row, one
// after another, with no count before them and nothing after them. The list
// ends where the input ends. An entry is the row's record and, from version
// 1 of the list on, the file its scan judged: a row read from an older file
// knows none, and nothing is done to its file. Include in the serialisation
// of the object that holds the list, whose class version is
// result_list_version.
#include <cstdint>
#include <new>
#include <stdexcept>

#include <boost/archive/archive_exception.hpp>
#include <boost/optional.hpp>

#include "threats/file_identity.h"
#include "threats/file_result.h"
#include "threats/file_result_serialization.h"

namespace pel {

constexpr unsigned int result_list_version = 1;

// One row of a result list as its file keeps it.
struct listed_result_t {
    file_result_t record;
    // The file the row's threat was found in; none when it is not known.
    boost::optional<file_identity_t> judged;

    bool operator==(const listed_result_t& o) const { return record == o.record && judged == o.judged; }
};

// A flag, then the numbers of a known file, all as integers.
template <class Archive>
void save_judged(Archive& ar, const boost::optional<file_identity_t>& judged) {
    const std::int32_t known = judged ? 1 : 0;
    ar << known;
    if (!judged)
        return;
    const std::uint64_t device = judged->device, inode = judged->inode, size = judged->size;
    const std::int64_t mtime = judged->mtime_seconds, mtime_ns = judged->mtime_nanoseconds;
    const std::int64_t born = judged->born_seconds, born_ns = judged->born_nanoseconds;
    ar << device << inode << size << mtime << mtime_ns << born << born_ns;
}

template <class Archive>
void load_judged(Archive& ar, boost::optional<file_identity_t>& judged) {
    std::int32_t known = 0;
    ar >> known;
    if (known != 0 && known != 1)
        throw std::runtime_error("invalid judged file " + std::to_string(known));
    judged = boost::none;
    if (!known)
        return;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime = 0, mtime_ns = 0, born = 0, born_ns = 0;
    ar >> device >> inode >> size >> mtime >> mtime_ns >> born >> born_ns;
    if (mtime_ns < 0 || mtime_ns > 999999999 || born_ns < 0 || born_ns > 999999999)
        throw std::runtime_error("invalid judged file time");
    file_identity_t id;
    id.device = static_cast<dev_t>(device);
    id.inode = static_cast<ino_t>(inode);
    id.size = size;
    id.mtime_seconds = mtime;
    id.mtime_nanoseconds = static_cast<long>(mtime_ns);
    id.born_seconds = born;
    id.born_nanoseconds = static_cast<long>(born_ns);
    judged = id;
}

template <class Archive, class Rows>
void save_result_list(Archive& ar, const Rows& rows) {
    for (const listed_result_t& row : rows) {
        ar << row.record;
        save_judged(ar, row.judged);
    }
}

// Reads the entries of a list of the given class version until the input
// ends and hands each complete one to `add(const listed_result_t&)`. An
// entry cut short counts as the end, as does running out of memory; every
// other error reaches the caller, after the entries before it were added.
template <class Archive, class Add>
void load_result_list(Archive& ar, unsigned int version, Add add) {
    for (;;) {
        listed_result_t row;
        try {
            ar >> row.record;
            if (version >= 1)
                load_judged(ar, row.judged);
        } catch (const boost::archive::archive_exception& e) {
            if (e.code == boost::archive::archive_exception::input_stream_error)
                return;
            throw;
        } catch (const std::bad_alloc&) {
            return;
        }
        add(row);
    }
}

} // namespace pel
