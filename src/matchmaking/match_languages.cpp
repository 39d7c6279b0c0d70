/*
 * Holds the fixed table of match languages and the picker state that QML binds to. Setting the
 * query or the selection emits optionsChanged, after which options() builds its rows afresh from
 * the filtered table. Ids outside the table are handled in the name and flag lookups, so those
 * accept more than the picker offers.
 */
#include "match_languages.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Kept apart from the picker's list, so displayName() has to test for it first, while flag()
// reaches its globe through the fallback.
const MatchLanguage kAny{u"any"_s, u"Any Language"_s, u"🌐"_s};

} // namespace

const QList<MatchLanguage> &MatchLanguages::pickerList()
{
    static const QList<MatchLanguage> list{
        {u"english"_s, u"English"_s, u"🇺🇸"_s},
        {u"spanish"_s, u"Spanish"_s, u"🇪🇸"_s},
        {u"korean"_s, u"Korean"_s, u"🇰🇷"_s},
        {u"french"_s, u"French"_s, u"🇫🇷"_s},
        {u"portuguese"_s, u"Portuguese"_s, u"🇧🇷"_s},
        {u"chinese"_s, u"Chinese"_s, u"🇨🇳"_s},
        {u"japanese"_s, u"Japanese"_s, u"🇯🇵"_s},
        {u"arabic"_s, u"Arabic"_s, u"🇸🇦"_s},
        {u"hindi"_s, u"Hindi"_s, u"🇮🇳"_s},
        {u"german"_s, u"German"_s, u"🇩🇪"_s},
        {u"italian"_s, u"Italian"_s, u"🇮🇹"_s},
        {u"russian"_s, u"Russian"_s, u"🇷🇺"_s},
        {u"turkish"_s, u"Turkish"_s, u"🇹🇷"_s},
        {u"vietnamese"_s, u"Vietnamese"_s, u"🇻🇳"_s},
        {u"thai"_s, u"Thai"_s, u"🇹🇭"_s},
        {u"indonesian"_s, u"Indonesian"_s, u"🇮🇩"_s},
        {u"tagalog"_s, u"Tagalog"_s, u"🇵🇭"_s},
        {u"polish"_s, u"Polish"_s, u"🇵🇱"_s},
        {u"dutch"_s, u"Dutch"_s, u"🇳🇱"_s},
        {u"swedish"_s, u"Swedish"_s, u"🇸🇪"_s},
    };
    return list;
}

QList<MatchLanguage> MatchLanguages::filtered(const QString &query)
{
    if (query.isEmpty())
        return pickerList();
    const auto needle = query.toLower();
    QList<MatchLanguage> out;
    for (const auto &language : pickerList()) {
        // Ids are stored in lower case, so only the name needs folding. "ISH" finds English,
        // Spanish, Turkish, Polish and Swedish; "korean " with a trailing space finds nothing.
        if (language.name.toLower().contains(needle) || language.id.contains(needle))
            out.append(language);
    }
    return out;
}

QString MatchLanguages::displayName(const QString &id)
{
    if (id == kAny.id)
        return kAny.name;
    for (const auto &language : pickerList()) {
        if (language.id == id)
            return language.name;
    }
    return id;
}

QString MatchLanguages::flag(const QString &id)
{
    for (const auto &language : pickerList()) {
        if (language.id == id)
            return language.flag;
    }
    return kAny.flag;
}

void LanguagePickerState::setSelected(const QString &id)
{
    if (_selected == id)
        return;
    _selected = id;
    Q_EMIT selectedChanged();
    // The rows carry the selected mark, so a new selection makes them stale just as a new query
    // does.
    Q_EMIT optionsChanged();
}

void LanguagePickerState::setQuery(const QString &query)
{
    if (_query == query)
        return;
    _query = query;
    Q_EMIT queryChanged();
    Q_EMIT optionsChanged();
}

QVariantList LanguagePickerState::options() const
{
    QVariantList rows;
    for (const auto &language : MatchLanguages::filtered(_query)) {
        // With "any" or an unknown id selected, no row is marked.
        rows.append(QVariantMap{{u"id"_s, language.id},
                                {u"name"_s, language.name},
                                {u"flag"_s, language.flag},
                                {u"selected"_s, language.id == _selected}});
    }
    return rows;
}

} // namespace tovana
