#pragma once

#include <QString>
#include <QVariantMap>

namespace tovana {

// Which voice of the speech service reads an answer in each language, and
// with which model and voice settings.
class MultilingualTTSConfig
{
public:
    // The language's voice of that gender; English for an unknown language,
    // the female voice for an unknown gender.
    static QString getVoiceForLanguage(const QString &languageCode, const QString &gender);

    // A new map of "model_id", "stability" and "similarity_boost"; English's
    // for an unknown language.
    static QVariantMap getLanguageParams(const QString &languageCode);
};

} // namespace tovana
