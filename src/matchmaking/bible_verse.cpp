/*
 * Translates a verse to and from JSON and picks a random built-in one. Reading is strict about
 * types but lenient about absence: an optional key that is missing or null keeps the field's
 * default, while a value of the wrong type rejects the whole object. Writing leaves out unset
 * optional fields, so the output can be read back into an equal verse.
 */
#include "bible_verse.h"

#include <QJsonValue>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Reads an optional text member; false when it is there with another type.
bool readOptionalText(const QJsonObject &json, const QString &key, std::optional<QString> &out)
{
    const auto value = json.value(key);
    // Absent and null are treated alike: out keeps what it held and the read counts as a success.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

// Fills a local verse step by step and returns it only when every check has passed, so a caller
// never sees a half-read one. Empty strings are accepted for the two required texts, as only their
// type is checked.
std::optional<BibleVerse> BibleVerse::fromJson(const QJsonObject &json)
{
    const auto reference = json.value(u"reference"_s);
    const auto text = json.value(u"text"_s);
    if (!reference.isString() || !text.isString())
        return std::nullopt;
    BibleVerse verse;
    verse.reference = reference.toString();
    verse.text = text.toString();
    if (!readOptionalText(json, u"reason"_s, verse.reason) || !readOptionalText(json, u"verse_id"_s, verse.verseId)
        || !readOptionalText(json, u"algorithm_version"_s, verse.algorithmVersion))
        return std::nullopt;
    // Without a flag the verse keeps the struct's default of true. A number or string such as 1 or
    // "true" is not converted but rejects the object.
    const auto personalized = json.value(u"isPersonalized"_s);
    if (!personalized.isUndefined() && !personalized.isNull()) {
        if (!personalized.isBool())
            return std::nullopt;
        verse.isPersonalized = personalized.toBool();
    }
    const auto confidence = json.value(u"context_confidence"_s);
    if (!confidence.isUndefined() && !confidence.isNull()) {
        // JSON has a single number type, so a whole number such as 1 passes this test as well. The
        // range is not checked.
        if (!confidence.isDouble())
            return std::nullopt;
        verse.contextConfidence = confidence.toDouble();
    }
    return verse;
}

QJsonObject BibleVerse::toJson() const
{
    // The flag is written even when false, because fromJson reads a missing flag as true and a
    // built-in verse would come back as personalised.
    QJsonObject json{{u"reference"_s, reference}, {u"text"_s, text}, {u"isPersonalized"_s, isPersonalized}};
    if (reason)
        json.insert(u"reason"_s, *reason);
    if (verseId)
        json.insert(u"verse_id"_s, *verseId);
    if (algorithmVersion)
        json.insert(u"algorithm_version"_s, *algorithmVersion);
    if (contextConfidence)
        json.insert(u"context_confidence"_s, *contextConfidence);
    return json;
}

BibleVerse BibleVerses::getRandomVerse()
{
    const auto &verses = all();
    // The upper bound is exclusive, so the index runs from 0 to size - 1. This relies on the list
    // never being empty. The global generator is seeded by Qt and may be used from several
    // threads.
    return verses.at(QRandomGenerator::global()->bounded(verses.size()));
}

} // namespace tovana
