// A service that the program takes from the desktop and a test may replace with a scripted one
// (the choosers, the launcher, the desktop's folders). Not thread-safe: set it before use.
#pragma once

namespace platform {

// Current() is the replacement while one is set, otherwise the Default made on first use.
template <class Service, class Default>
class Replaceable {
public:
    // Not owned; nullptr restores the default.
    void Set(Service* replacement) { replacement_ = replacement; }
    Service& Current() {
        if (replacement_ != nullptr) return *replacement_;
        static Default desktop;
        return desktop;
    }

private:
    Service* replacement_ = nullptr;
};

}  // namespace platform
