#pragma once
// Base of the process-wide objects. A second instance is a broken invariant and ends the
// process through fatal_error.

#include "runtime/Log.h"

template<typename T>
class Singleton {
public:
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    static bool exists() { return s_instance != nullptr; }
    static T& instance() { return static_cast<T&>(*s_instance); }

protected:
    Singleton()
    {
        if (s_instance)
            fatal_error(u"Singleton::Singleton()", u"Singleton is already instantiated");
        // The base is kept, not a T*: the T part is not built yet, and casting to it here
        // would be a cast to an object that does not exist.
        s_instance = this;
    }
    ~Singleton() { s_instance = nullptr; }

private:
    static inline Singleton* s_instance { nullptr };
};
