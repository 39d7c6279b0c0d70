#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace tovana {

// Raised where the push platform has no options for the running platform.
class UnsupportedPlatformError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// The push-messaging platform's options for the running platform.
struct PushOptions
{
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;

    // Raises UnsupportedPlatformError: the desktop build carries no options.
    [[nodiscard]] static PushOptions currentPlatform();
};

// Push messaging as the desktop has it: never initialised, no device token.
class PushMessaging
{
public:
    [[nodiscard]] static bool isInitialized() { return false; }
    // Starting needs options, which this platform does not have.
    static void initialize(const PushOptions &options);
    [[nodiscard]] static std::optional<QString> deviceToken() { return std::nullopt; }
};

} // namespace tovana
