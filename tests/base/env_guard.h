/*
 * Each set or unset first records, once per name, whether the variable existed and what it held
 * before the guard touched it; the destructor puts back those records, so a name changed twice
 * returns to its value from before the first change.
 */
#pragma once
// Sets or unsets environment variables for one test and restores them.
#include <cstdlib>
#include <map>
#include <string>

class env_guard_t {
public:
    env_guard_t() = default;
    env_guard_t(const env_guard_t&) = delete;
    env_guard_t& operator=(const env_guard_t&) = delete;
    ~env_guard_t() {
        for (const auto& kv : saved_) {
            if (kv.second.first)
                setenv(kv.first.c_str(), kv.second.second.c_str(), 1);
            else
                unsetenv(kv.first.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        unsetenv(name.c_str());
    }

private:
    void remember(const std::string& name) {
        if (saved_.count(name))
            return;
        const char* v = std::getenv(name.c_str());
        // The flag tells an unset variable from one set to an empty string, so the destructor
        // unsets it rather than leaving it empty.
        saved_[name] = std::make_pair(v != nullptr, v ? std::string(v) : std::string());
    }
    std::map<std::string, std::pair<bool, std::string>> saved_;
};
