#pragma once
// One entry of the notification map: the sound file of a kind of journal
// record (empty when its sound is off) and whether it shows a pop-up.
#include <string>
#include <utility>

namespace pel {

class notify_data_wrap {
public:
    explicit notify_data_wrap(const std::pair<std::string, bool>& data)
        : sound(!data.first.empty()), show_notify_(data.second), file_(data.first) {}

    const std::string& file() const { return file_; }
    bool show_notify() const { return show_notify_; }

    const bool sound;

private:
    bool show_notify_;
    std::string file_;
};

} // namespace pel
