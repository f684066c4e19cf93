#ifndef KAVEX_IPC_KX_SINGLETON_H
#define KAVEX_IPC_KX_SINGLETON_H

#include <mutex>

namespace kavex {
namespace patterns {

// One process-wide instance of T, created on first use and never destroyed.
template <class T>
class KxSingleton {
public:
    static T* instance()
    {
        // The first creation is serialised, so two threads asking at once
        // still get one object (and one io_service thread for the factory).
        std::call_once(m_once, [] {
            if (!m_instance)
                m_instance = new T;
        });
        return m_instance;
    }

private:
    static T* m_instance;
    static std::once_flag m_once;
};

template <class T>
T* KxSingleton<T>::m_instance = nullptr;

template <class T>
std::once_flag KxSingleton<T>::m_once;

} // namespace patterns
} // namespace kavex

#endif
