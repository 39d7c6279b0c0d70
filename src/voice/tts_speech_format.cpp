/*
 * Translates between the speech service's wire format and the types used here. requestBody writes
 * the JSON to send, bodyText decodes an answer to text, and alignmentsOf turns the parsed timing
 * lists into millisecond entries. The functions keep no state, and malformed timing raises
 * FormatException rather than giving a partial list.
 */
#include "tts_speech_format.h"

#include "foundation/http_transport.h"
#include "foundation/json_read.h"
#include "foundation/network_failure.h"
#include "foundation/ordered_json.h"

#include <QJsonArray>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace tovana {

QString TtsSpeechFormat::bodyText(const HttpResponse &response)
{
    // Lowercased as a whole, so the comparisons below ignore case. If the header occurs twice, the
    // last one counts.
    QByteArray contentType;
    for (const auto &[name, value] : response.headers) {
        if (name.compare("content-type", Qt::CaseInsensitive) == 0)
            contentType = value.trimmed().toLower();
    }
    const auto parts = contentType.split(';');
    QByteArray charset;
    for (const auto &part : parts) {
        const auto trimmed = part.trimmed();
        if (trimmed.startsWith("charset="))
            charset = trimmed.mid(8).replace('"', "");
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        // An unknown charset falls through to the defaults: UTF-8 for JSON, otherwise Latin-1,
        // which maps every byte to a character.
        if (decoder.isValid())
            return decoder.decode(response.body);
    }
    if (parts.value(0).trimmed() == "application/json")
        return QString::fromUtf8(response.body);
    return QString::fromLatin1(response.body);
}

QByteArray TtsSpeechFormat::requestBody(const QString &text, const QVariantMap &params)
{
    QByteArray head = orderedJsonObject({{u"text"_s, text}, {u"model_id"_s, params.value(u"model_id"_s).toString()}});
    // Drops the closing brace so that the nested object can be appended:
    // {"text":"Hi","model_id":"m"} loses its last character, and the final brace is added back
    // after the settings.
    head.chop(1);
    const QByteArray settings = orderedJsonObject(
        {{u"stability"_s, params.value(u"stability"_s).toDouble()},
         {u"similarity_boost"_s, params.value(u"similarity_boost"_s).toDouble()}});
    return head + ",\"voice_settings\":" + settings + '}';
}

QList<CharAlignment> TtsSpeechFormat::alignmentsOf(const QJsonObject &alignment)
{
    const QJsonValue chars = alignment.value(u"characters"_s);
    const QJsonValue starts = alignment.value(u"character_start_times_seconds"_s);
    const QJsonValue ends = alignment.value(u"character_end_times_seconds"_s);
    if (!chars.isArray() || !starts.isArray() || !ends.isArray())
        throw FormatException(u"alignment lists missing"_s);
    const QJsonArray charList = chars.toArray();
    const QJsonArray startList = starts.toArray();
    const QJsonArray endList = ends.toArray();
    // Longer time lists are accepted and their surplus is ignored; shorter ones would leave
    // characters without times.
    if (startList.size() < charList.size() || endList.size() < charList.size())
        throw FormatException(u"alignment time lists shorter than the characters"_s);

    QList<CharAlignment> converted;
    converted.reserve(charList.size());
    for (qsizetype i = 0; i < charList.size(); ++i) {
        const QJsonValue c = charList.at(i);
        const QJsonValue s = startList.at(i);
        const QJsonValue e = endList.at(i);
        if (!c.isString() || !s.isDouble() || !e.isDouble())
            throw FormatException(u"alignment entry of the wrong type"_s);
        const auto start = JsonRead::checkedInteger<int>(s.toDouble() * 1000.0);
        const auto end = JsonRead::checkedInteger<int>(e.toDouble() * 1000.0);
        // Subtracted as doubles, so the difference cannot overflow int before it is checked. A
        // character from 0.5 to 0.75 seconds gives start 500 and duration 250.
        const auto duration = start && end ? JsonRead::checkedInteger<int>(double(*end) - double(*start))
                                           : std::nullopt;
        if (!duration)
            throw FormatException(u"alignment time out of range"_s);
        converted.append(CharAlignment{c.toString(), *start, *duration});
    }
    return converted;
}

} // namespace tovana
