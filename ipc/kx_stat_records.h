#ifndef KAVEX_IPC_KX_STAT_RECORDS_H
#define KAVEX_IPC_KX_STAT_RECORDS_H

#include <string>
#include <vector>

namespace kavex {
namespace relvo {

// Version of the blocked-objects message; version 3 lacks the URL list.
enum KxVirstatProtoVersion { kVirstatProtoVersion3 = 3, kVirstatProtoVersion = 4 };

// One global statistics counter.
struct StatInfo {
    StatInfo() {}
    StatInfo(unsigned type_, unsigned count_) : type(type_), count(count_) {}
    unsigned type = 0;
    unsigned count = 0;
};

// One blocked object.
struct ObjectInfo {
    std::string name;
    unsigned number = 0;
};

// One infected object that was dealt with.
struct ObjectInfoEx {
    ObjectInfoEx() {}
    ObjectInfoEx(std::string const& object_name_, unsigned object_type_, std::string const& user_name_,
                 std::string const& infection_name_, unsigned infection_type_, unsigned treatment_)
        : object_name(object_name_),
          object_type(object_type_),
          user_name(user_name_),
          infection_name(infection_name_),
          infection_type(infection_type_),
          treatment(treatment_)
    {
    }
    std::string object_name;
    unsigned object_type = 0;
    std::string user_name;
    std::string infection_name;
    unsigned infection_type = 0;
    unsigned treatment = 0;
};

// One blocked URL entry.
struct UrlInfo {
    std::string name;
    std::vector<std::string> values;
};

// Counts the counters that are not zero.
void CountNull(StatInfo const& pair, unsigned& counter);

} // namespace relvo
} // namespace kavex

#endif
