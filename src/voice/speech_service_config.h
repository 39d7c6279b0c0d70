#pragma once

#include <QString>

#include <QCoroTask>

namespace tovana {

// Where the text-to-speech and speech-to-text services live and which keys
// they take. Nothing here is compiled into the client: the origins are
// settings (with the build's default), the keys live in the secure store and
// are seeded from the process environment at first use. Keys are never logged.
class SpeechServiceConfig
{
public:
    // Settings that override the build's default origins.
    static constexpr auto kTextToSpeechOriginSetting = "tts_api_origin";
    static constexpr auto kSpeechToTextOriginSetting = "stt_api_origin";
    // Secure-store entries of the keys.
    static constexpr auto kTextToSpeechKeyEntry = "elevenlabs_api_key";
    static constexpr auto kSpeechToTextKeyEntry = "groq_api_key";

    [[nodiscard]] static QString textToSpeechOrigin();
    [[nodiscard]] static QString speechToTextOrigin();
    // Tests point both services at their stand-in; an empty origin clears it.
    static void setTextToSpeechOriginForTesting(const QString &origin);
    static void setSpeechToTextOriginForTesting(const QString &origin);

    // The keys the environment supplies ("ELEVENLABS_API_KEY",
    // "GROQ_API_KEY"); empty when unset.
    [[nodiscard]] static QString configuredTextToSpeechKey();
    [[nodiscard]] static QString configuredSpeechToTextKey();

    // The stored text-to-speech key, or the configured one (then stored);
    // empty when neither exists.
    static QCoro::Task<QString> textToSpeechKey();
    // The same for the speech-to-text key.
    static QCoro::Task<QString> speechToTextKey();

    // What the person reads when a feature ("Voice input", "Read-aloud")
    // cannot run for want of its key, and how to set it up.
    [[nodiscard]] static QString speechToTextKeyMissingText(const QString &feature);
    [[nodiscard]] static QString textToSpeechKeyMissingText(const QString &feature);
};

} // namespace tovana
