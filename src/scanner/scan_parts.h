#pragma once
// The parts of scan requests that came in several starts (base/scan_part.h),
// kept until each request is whole, so that it is scanned as one: one scan,
// one end, no question about scans waiting between its parts. Each part may
// itself come in several pieces (a second start hands a long part over in
// several commands). A part that never comes does not hold the others for
// ever: a request that heard nothing new for a while is given up on as it
// stands (expire). What waits here is bounded, per request and in all, in
// paths and in bytes; a path that a request already holds is not kept
// again. No GTK, no lock and no clock of its own: the owner says when
// (scan_parts_keeper.h).
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <boost/optional.hpp>

#include "base/scan_part.h"

namespace pel {

class scan_parts_t {
public:
    typedef std::chrono::steady_clock clock_type;

    // At most this many requests wait at once; one more is a request of its
    // own (added_t::alone), so that nothing a peer sends is lost or grows
    // the program without bound.
    static const std::size_t max_waiting = 64;

    // What the requests waiting may hold. The defaults are far more than the
    // largest pick a person makes in the file manager (a hundred thousand
    // files with long names are some 40 MB here) and a bound on what peers
    // make the program keep, and then hand to the scanner at once.
    struct limits_t {
        std::size_t request_paths = 400 * 1000;
        std::size_t request_bytes = 64 * 1024 * 1024;
        std::size_t all_paths = 800 * 1000;
        std::size_t all_bytes = 128 * 1024 * 1024;
    };
    // What a path kept costs beyond its bytes: the string, its block, its
    // entry among the paths its request holds.
    static const std::size_t path_overhead = 96;

    scan_parts_t();
    explicit scan_parts_t(const limits_t& limits);

    enum class added_t {
        // Kept; the request waits for more.
        waiting,
        // The request is whole: outcome_t::paths holds all of it, in the
        // order of its parts and pieces.
        complete,
        // This piece was already there; nothing changed.
        repeated,
        // Not of a request that waits here: the request ended already (it was
        // whole, or given up on), or the part does not agree with what came
        // of it before (another count of parts or pieces), or too many wait.
        // outcome_t::paths holds the piece's paths, to be scanned on their
        // own.
        alone,
        // Not kept: with it, its request, or all that waits, would hold more
        // than the limits let. The request waits on without it, as for a
        // piece that never came, and once given up on says how many of its
        // files are not scanned.
        refused,
    };
    struct outcome_t {
        added_t added;
        std::vector<std::string> paths;
        // For refused: the paths of the piece that no piece kept holds.
        std::size_t refused = 0;
    };

    // Piece `piece` of `pieces` (1 <= piece <= pieces) of part `part` (not
    // whole), heard at `now`. The part's count of files, when told, is the
    // whole request's.
    outcome_t add(const scan_part_t& part, unsigned piece, unsigned pieces, std::vector<std::string> paths,
                  clock_type::time_point now);

    // A request given up on: what came of it, in order, how many of its
    // parts did not come whole, and how many files its sender said it holds
    // (0: none said).
    struct cut_short_t {
        std::vector<std::string> paths;
        unsigned missing;
        unsigned count;
        unsigned files;
        // The paths the pieces kept carried, a path they carried twice
        // counted twice, as a sender counts its files.
        std::size_t came = 0;
        // The paths of the pieces refused, that no piece kept holds.
        std::size_t refused = 0;

        // The files that did not come, or came and were refused; none known
        // when the sender did not say how many the request holds (or said
        // fewer than came) and nothing was refused.
        boost::optional<unsigned> missing_files() const;
        // The journal's words for it: how many files of the pick are not
        // scanned, translated.
        std::string text() const;
    };
    // The requests that heard nothing new for `quiet` by `now`, which end
    // here.
    std::vector<cut_short_t> expire(clock_type::time_point now, clock_type::duration quiet);
    // When expire will next give something, for this `quiet`; none while
    // nothing waits.
    boost::optional<clock_type::time_point> next_expiry(clock_type::duration quiet) const;

    // The paths of every request still waiting.
    std::vector<std::string> waiting_paths() const;
    // The first `n` of them, and how many there are in all.
    std::vector<std::string> first_waiting_paths(std::size_t n, std::size_t& all) const;
    bool empty() const { return waiting_.empty(); }

private:
    struct part_t {
        // As its first piece announced.
        unsigned pieces = 0;
        // By number; only the pieces that came, so that a part costs what
        // arrived and not what its sender announced.
        std::map<unsigned, std::vector<std::string>> got;
        // The pieces refused, by number, with how many paths each brought
        // that no piece kept holds: a piece sent again counts once.
        std::map<unsigned, std::size_t> refused;
    };
    struct request_t {
        unsigned count = 0;
        unsigned whole_parts = 0;
        // The largest count of files a part of it told; 0 while none did.
        unsigned files = 0;
        // By number; only the parts that came.
        std::map<unsigned, part_t> parts;
        // The paths kept, each once; views of the strings in `parts`, which
        // stay where they are until the request ends.
        std::unordered_set<std::string_view> held;
        std::size_t bytes = 0;
        std::size_t came = 0;
        std::size_t refused = 0;
        clock_type::time_point last;
    };

    static std::vector<std::string> joined(request_t& request);
    void ended(const std::string& id);

    limits_t limits_;
    std::map<std::string, request_t> waiting_;
    // What all the requests waiting hold.
    std::size_t paths_ = 0;
    std::size_t bytes_ = 0;
    // The requests that ended lately, oldest first: a piece of one that comes
    // late is scanned on its own rather than waiting for parts that came
    // long ago.
    std::deque<std::string> ended_order_;
    std::unordered_set<std::string> ended_;
};

} // namespace pel
