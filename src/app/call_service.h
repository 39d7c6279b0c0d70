#pragma once

namespace tovana {

// The direct-call service's start-up hook. Calls between people are not
// part of the app yet: it only records that it started.
class CallService
{
public:
    static CallService &instance();
    void init();
    [[nodiscard]] bool isInitialized() const { return _initialized; }

private:
    bool _initialized = false;
};

} // namespace tovana
