#pragma once
// A value of type T kept per thread in a pthread key; a thread that never set
// one reads the default.
#include <pthread.h>

#include <stdexcept>

namespace pel {

template <typename T, T default_value>
class thread_key_t {
public:
    thread_key_t() {
        if (pthread_key_create(&key_, &thread_key_t::free_val) != 0)
            throw std::runtime_error("cannot create a thread key");
    }
    ~thread_key_t() { pthread_key_delete(key_); }

    thread_key_t(const thread_key_t&) = delete;
    thread_key_t& operator=(const thread_key_t&) = delete;

    T get() const {
        const T* v = static_cast<const T*>(pthread_getspecific(key_));
        return v ? *v : default_value;
    }

    void set(const T& value) {
        T* v = static_cast<T*>(pthread_getspecific(key_));
        if (v) {
            *v = value;
            return;
        }
        v = new T(value);
        if (pthread_setspecific(key_, v) != 0) {
            delete v;
            throw std::runtime_error("cannot store a thread value");
        }
    }

    // Destructor of the key: runs when a thread that stored a value ends.
    static void free_val(void* p) { delete static_cast<T*>(p); }

private:
    pthread_key_t key_;
};

} // namespace pel
