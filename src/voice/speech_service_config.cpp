/*
 * Works out, on each call, which origin and which key the two speech services use. An origin comes
 * from the testing override, then the stored setting, then the build's default, and the first that
 * is not empty wins. A key comes from the secure store, then from the process environment, whose
 * value is written back so that later reads find it stored. Both services run through the same two
 * helpers, originFrom() and storedOrConfigured(), and differ only in what they pass.
 */
#include "speech_service_config.h"

#include "platform/key_value_store.h"
#include "platform/secure_store.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcSpeechConfig, "tovana.voice.config")

namespace {
// Built at the first call and returned by reference, so the setter and the lookup share one string
// for the life of the process.
QString &ttsOriginOverride()
{
    static QString origin;
    return origin;
}

QString &sttOriginOverride()
{
    static QString origin;
    return origin;
}

QString originFrom(const QString &override, const char *setting, const QString &fallback)
{
    QString origin = override;
    // An empty string counts as unset at each level, so a setting stored empty falls through to
    // the default.
    if (origin.isEmpty())
        origin = KeyValueStore::instance().getString(QString::fromLatin1(setting)).value_or(QString());
    if (origin.isEmpty()) {
        // A default that is the backend's own origin follows a backend moved at run time.
        const auto movedBackend = qEnvironmentVariable("TOVANA_BACKEND_ORIGIN");
        origin = (fallback == QStringLiteral(TOVANA_BUILT_IN_BACKEND_ORIGIN) && !movedBackend.isEmpty()) ? movedBackend
                                                                                                         : fallback;
    }
    // A path such as SpeechToTextRequest::kPath brings its own leading slash, so "host//" becomes
    // "host" to keep the joined URL free of doubled slashes.
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin;
}
} // namespace

QString SpeechServiceConfig::textToSpeechOrigin()
{
    return originFrom(ttsOriginOverride(), kTextToSpeechOriginSetting, QStringLiteral(TOVANA_TTS_API_ORIGIN));
}

QString SpeechServiceConfig::speechToTextOrigin()
{
    return originFrom(sttOriginOverride(), kSpeechToTextOriginSetting, QStringLiteral(TOVANA_STT_API_ORIGIN));
}

void SpeechServiceConfig::setTextToSpeechOriginForTesting(const QString &origin)
{
    ttsOriginOverride() = origin;
}

void SpeechServiceConfig::setSpeechToTextOriginForTesting(const QString &origin)
{
    sttOriginOverride() = origin;
}

QString SpeechServiceConfig::configuredTextToSpeechKey()
{
    return qEnvironmentVariable("ELEVENLABS_API_KEY").trimmed();
}

QString SpeechServiceConfig::configuredSpeechToTextKey()
{
    return qEnvironmentVariable("GROQ_API_KEY").trimmed();
}

namespace {
// Takes its strings by value, because the coroutine can outlive the caller's temporaries while it
// waits on the store.
QCoro::Task<QString> storedOrConfigured(QString entry, QString configured, QString what)
{
    try {
        const auto stored = co_await SecureStore::instance().read(entry);
        if (stored && !stored->isEmpty())
            co_return *stored;
        if (!configured.isEmpty())
            co_await SecureStore::instance().write(entry, configured);
    } catch (const std::exception &e) {
        qCWarning(lcSpeechConfig).noquote() << u"Could not read the %1 key: "_s.arg(what) + QString::fromUtf8(e.what());
    }
    // Reached with nothing stored and also after a store failure, so an environment key still
    // works when the secure store does not.
    co_return configured;
}
} // namespace

QCoro::Task<QString> SpeechServiceConfig::textToSpeechKey()
{
    return storedOrConfigured(QString::fromLatin1(kTextToSpeechKeyEntry), configuredTextToSpeechKey(),
                              u"text-to-speech"_s);
}

QCoro::Task<QString> SpeechServiceConfig::speechToTextKey()
{
    return storedOrConfigured(QString::fromLatin1(kSpeechToTextKeyEntry), configuredSpeechToTextKey(),
                              u"speech-to-text"_s);
}

QString SpeechServiceConfig::speechToTextKeyMissingText(const QString &feature)
{
    return feature
           + u" is unavailable: no speech-to-text key is set up. Set GROQ_API_KEY in the environment of the app (or "
             u"store it as \"groq_api_key\" in the secure store) and restart."_s;
}

QString SpeechServiceConfig::textToSpeechKeyMissingText(const QString &feature)
{
    return feature
           + u" is unavailable: no text-to-speech key is set up. Set ELEVENLABS_API_KEY in the environment of the app "
             u"(or store it as \"elevenlabs_api_key\" in the secure store) and restart."_s;
}

} // namespace tovana
