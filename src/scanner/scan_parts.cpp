/*
 * Gathers the paths of a scan request that arrives split into parts, each part sent in numbered
 * pieces, and hands them out joined once every part is whole. add files each piece under its
 * request and part, drops paths the request already holds, refuses a piece that would pass the
 * per-request or overall limits, and ends the request when it is complete. expire ends requests
 * that have been quiet too long and reports what they lacked. paths_ and bytes_ count what all
 * waiting requests hold, and ended takes a request's share back out. Up to max_ended ended ids are
 * remembered so that late pieces of those requests pass through alone.
 */
#include "scanner/scan_parts.h"

#include <libintl.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/text_utils.h"

namespace pel {

namespace {

// How many ended requests are remembered: far more than a person picks
// while the parts of one are on their way.
const std::size_t max_ended = 256;

} // namespace

scan_parts_t::scan_parts_t() : scan_parts_t(limits_t()) {}

scan_parts_t::scan_parts_t(const limits_t& limits) : limits_(limits) {}

scan_parts_t::outcome_t scan_parts_t::add(const scan_part_t& part, unsigned piece, unsigned pieces,
                                          std::vector<std::string> paths, clock_type::time_point now) {
    const auto alone = [&paths] { return outcome_t{added_t::alone, std::move(paths)}; };
    // A whole part, a piece number outside 1..pieces, or a piece of an ended request is handed
    // back at once as its own list.
    if (part.whole() || piece < 1 || piece > pieces || ended_.count(part.request))
        return alone();
    auto found = waiting_.find(part.request);
    if (found == waiting_.end()) {
        // max_waiting caps how many requests wait at once; past it, a piece of a new request goes
        // alone.
        if (waiting_.size() >= max_waiting)
            return alone();
        found = waiting_.emplace(part.request, request_t()).first;
        found->second.count = part.count;
    }
    request_t& request = found->second;
    // A part that disagrees with the first count of parts seen for its request is not merged, nor
    // is a piece whose total differs from the first total seen for its part.
    if (request.count != part.count)
        return alone();
    part_t& p = request.parts[part.number];
    if (p.pieces == 0)
        p.pieces = pieces;
    else if (p.pieces != pieces)
        return alone();
    // A piece already stored is a repeat and yields no paths.
    if (p.got.count(piece))
        return outcome_t{added_t::repeated, {}};
    request.files = std::max(request.files, part.files);
    request.last = now;

    // A path the request holds already, or that came before in this piece,
    // goes here: it would be scanned once all the same, and costs nothing
    // while the request waits. The piece's vector keeps its room, so that
    // the views of what it keeps stay valid when it is stored.
    const std::size_t sent = paths.size();
    std::vector<std::string> kept;
    kept.reserve(sent);
    std::unordered_set<std::string_view> fresh;
    fresh.reserve(sent);
    std::size_t bytes = 0;
    for (std::string& path : paths) {
        if (request.held.count(path) || fresh.count(path))
            continue;
        kept.push_back(std::move(path));
        fresh.insert(kept.back());
        bytes += kept.back().size() + path_overhead;
    }
    // The limits are checked on the deduplicated paths only, and a refused piece stores nothing.
    // p.refused remembers the largest count refused for that piece, so a resent piece adds only
    // the extra paths: refusing 10 and then 12 adds 10 and then 2 to request.refused.
    if (request.held.size() + kept.size() > limits_.request_paths || request.bytes + bytes > limits_.request_bytes ||
        paths_ + kept.size() > limits_.all_paths || bytes_ + bytes > limits_.all_bytes) {
        std::size_t& counted = p.refused[piece];
        request.refused += kept.size() - std::min(counted, kept.size());
        counted = std::max(counted, kept.size());
        return outcome_t{added_t::refused, {}, kept.size()};
    }
    // Refused before, it fits now that other requests ended.
    const auto was_refused = p.refused.find(piece);
    if (was_refused != p.refused.end()) {
        // The min keeps request.refused from wrapping below zero.
        request.refused -= std::min(request.refused, was_refused->second);
        p.refused.erase(was_refused);
    }
    // came counts paths as sent, duplicates included, while bytes, paths_ and bytes_ count only
    // the kept ones.
    request.came += sent;
    request.bytes += bytes;
    paths_ += kept.size();
    bytes_ += bytes;
    p.got.emplace(piece, std::move(kept));
    request.held.merge(fresh);
    // whole_parts rises once per part, because each piece is stored only once. The request is
    // complete when the last of its parts becomes whole.
    if (p.got.size() == p.pieces && ++request.whole_parts == request.count) {
        // joined moves the paths out before ended erases the request.
        outcome_t whole{added_t::complete, joined(request)};
        ended(part.request);
        return whole;
    }
    return outcome_t{added_t::waiting, {}};
}

// Ids are collected first because ended erases from waiting_, which could not be done while
// walking it.
std::vector<scan_parts_t::cut_short_t> scan_parts_t::expire(clock_type::time_point now, clock_type::duration quiet) {
    std::vector<cut_short_t> out;
    std::vector<std::string> ids;
    for (auto& entry : waiting_)
        if (now - entry.second.last >= quiet)
            ids.push_back(entry.first);
    for (const std::string& id : ids) {
        request_t& request = waiting_[id];
        // The notice gets the parts not yet whole, the count of parts, the announced files, the
        // paths that came and the paths refused.
        out.push_back(cut_short_t{joined(request), request.count - request.whole_parts, request.count, request.files,
                                  request.came, request.refused});
        ended(id);
    }
    return out;
}

// Returns the earliest moment a waiting request will have been quiet for `quiet`, or none when
// nothing waits.
boost::optional<scan_parts_t::clock_type::time_point> scan_parts_t::next_expiry(clock_type::duration quiet) const {
    boost::optional<clock_type::time_point> next;
    for (const auto& entry : waiting_)
        if (!next || entry.second.last + quiet < *next)
            next = entry.second.last + quiet;
    return next;
}

// When more files were announced than came, the gap is the answer: files 50 and came 40 gives 10.
// Otherwise it is the refused paths, capped at scan_part_t::max_files, or none when neither gives
// a number.
boost::optional<unsigned> scan_parts_t::cut_short_t::missing_files() const {
    if (files > came)
        return files - static_cast<unsigned>(came);
    if (refused > 0)
        return static_cast<unsigned>(std::min<std::size_t>(refused, scan_part_t::max_files));
    return boost::none;
}

std::string scan_parts_t::cut_short_t::text() const {
    const boost::optional<unsigned> lost = missing_files();
    if (!lost)
        return gettext("Some files picked for one scan did not reach the program and are not scanned.");
    return pel_utils::format(ngettext("%u file picked for one scan did not reach the program and is not scanned.",
                                      "%u files picked for one scan did not reach the program and are not scanned.",
                                      *lost),
                             *lost);
}

std::vector<std::string> scan_parts_t::waiting_paths() const {
    std::vector<std::string> out;
    for (const auto& entry : waiting_)
        for (const auto& part : entry.second.parts)
            for (const auto& piece : part.second.got)
                out.insert(out.end(), piece.second.begin(), piece.second.end());
    return out;
}

// all gets the total of paths held by every waiting request; out holds at most n of them, in map
// order.
std::vector<std::string> scan_parts_t::first_waiting_paths(std::size_t n, std::size_t& all) const {
    std::vector<std::string> out;
    all = paths_;
    for (const auto& entry : waiting_)
        for (const auto& part : entry.second.parts)
            for (const auto& piece : part.second.got)
                for (const std::string& path : piece.second) {
                    if (out.size() >= n)
                        return out;
                    out.push_back(path);
                }
    return out;
}

// The total is counted first so that the moves never reallocate.
std::vector<std::string> scan_parts_t::joined(request_t& request) {
    std::size_t total = 0;
    for (const auto& part : request.parts)
        for (const auto& piece : part.second.got)
            total += piece.second.size();
    std::vector<std::string> out;
    out.reserve(total);
    // The maps keep the parts and their pieces in their order.
    for (auto& part : request.parts)
        for (auto& piece : part.second.got)
            out.insert(out.end(), std::make_move_iterator(piece.second.begin()),
                       std::make_move_iterator(piece.second.end()));
    return out;
}

void scan_parts_t::ended(const std::string& id) {
    const auto found = waiting_.find(id);
    if (found != waiting_.end()) {
        paths_ -= found->second.held.size();
        bytes_ -= found->second.bytes;
        waiting_.erase(found);
    }
    // Only an id's first end is queued. Once more than max_ended ids are kept, the oldest is
    // forgotten, and a late piece of that request could start a new one.
    if (ended_.insert(id).second) {
        ended_order_.push_back(id);
        if (ended_order_.size() > max_ended) {
            ended_.erase(ended_order_.front());
            ended_order_.pop_front();
        }
    }
}

} // namespace pel
