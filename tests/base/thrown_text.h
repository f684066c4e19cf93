#pragma once
// The text of the exception of type E that a call throws.
#include <functional>
#include <string>

template <typename E>
std::string thrown_text(const std::function<void()>& call) {
    try {
        call();
    } catch (const E& e) {
        return e.what();
    }
    return "(nothing thrown)";
}
