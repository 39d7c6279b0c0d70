/*
 * Looks up voice ids and voice settings in two constant tables keyed by language code. Both
 * lookups fall back to the "en" row, so that row must stay in each table: without it, unknown
 * languages would get empty ids and zero settings. A language added to one table needs a row in
 * the other, or it will mix its own values with English ones.
 */
#include "multilingual_tts_config.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

struct VoicePair
{
    QString female;
    QString male;
};

// Built on the first call and then shared; returning a reference avoids copying the table on each
// lookup.
const QHash<QString, VoicePair> &voices()
{
    static const QHash<QString, VoicePair> table{
        {u"en"_s, {u"cgSgspJ2msm6clMCkdW9"_s, u"nPczCjzI2devNBz1zQrb"_s}},
        {u"es"_s, {u"XrExE9yKIg1WjnnlVkGX"_s, u"pqHfZKP75CvOlQylNhV4"_s}},
        {u"fr"_s, {u"cjVigY5qzO86Huf0OWal"_s, u"pqHfZKP75CvOlQylNhV4"_s}},
        {u"de"_s, {u"MF3mGyEYCl7XYWbV9V6O"_s, u"ErXwobaYiN019PkySvjV"_s}},
        {u"zh"_s, {u"XB0fmUnXU3q5xqVj1dbw"_s, u"nPczCjzI2devNBz1zQrb"_s}},
        {u"ja"_s, {u"pFZP5JQG7iQjIQuC4Gr7"_s, u"nPczCjzI2devNBz1zQrb"_s}},
        {u"ko"_s, {u"cjSmYUMPqoBrVivTshWp"_s, u"nPczCjzI2devNBz1zQrb"_s}},
        {u"hi"_s, {u"cjSmYUMPqoBrVivTshWp"_s, u"nPczCjzI2devNBz1zQrb"_s}},
        {u"pt"_s, {u"XrExE9yKIg1WjnnlVkGX"_s, u"Yko7PKHZNXotIFUBG7I9"_s}},
        {u"it"_s, {u"cjVigY5qzO86Huf0OWal"_s, u"onwK4e9ZLuTAKqWW03F9"_s}},
        {u"ru"_s, {u"MF3mGyEYCl7XYWbV9V6O"_s, u"nPczCjzI2devNBz1zQrb"_s}},
        {u"ar"_s, {u"cjSmYUMPqoBrVivTshWp"_s, u"jBpbML51flPSIXGB5VNv"_s}},
    };
    return table;
}

struct VoiceSettings
{
    double stability;
    double similarityBoost;
};

const QHash<QString, VoiceSettings> &settings()
{
    static const QHash<QString, VoiceSettings> table{
        {u"en"_s, {0.5, 0.75}},  {u"es"_s, {0.6, 0.8}},   {u"fr"_s, {0.55, 0.75}}, {u"de"_s, {0.5, 0.7}},
        {u"zh"_s, {0.6, 0.8}},   {u"ja"_s, {0.65, 0.85}}, {u"ko"_s, {0.6, 0.8}},   {u"hi"_s, {0.6, 0.8}},
        {u"pt"_s, {0.55, 0.75}}, {u"it"_s, {0.5, 0.75}},  {u"ru"_s, {0.6, 0.8}},   {u"ar"_s, {0.65, 0.85}},
    };
    return table;
}

} // namespace

// Codes match exactly and by case: "fr" finds its row, while "nl" or "FR" takes the English one.
// Likewise, only the exact string "male" selects the male voice.
QString MultilingualTTSConfig::getVoiceForLanguage(const QString &languageCode, const QString &gender)
{
    const auto row = voices().value(languageCode, voices().value(u"en"_s));
    return gender == u"male"_s ? row.male : row.female;
}

QVariantMap MultilingualTTSConfig::getLanguageParams(const QString &languageCode)
{
    const auto s = settings().value(languageCode, settings().value(u"en"_s));
    return {{u"model_id"_s, u"eleven_turbo_v2_5"_s},
            {u"stability"_s, s.stability},
            {u"similarity_boost"_s, s.similarityBoost}};
}

} // namespace tovana
