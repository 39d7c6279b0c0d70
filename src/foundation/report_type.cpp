/*
 * Turns a report reason into the text sent, the label shown and the name recorded, all from one
 * static table. The text lookups go through info(), which uses the enum's number as the row index,
 * while allReportTypes() walks the rows in order. The table is built on first use and then kept,
 * so references into it stay valid.
 */
#include "report_type.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

struct ReportTypeInfo
{
    ReportType type;
    QString name;
    QString wire;
    QString label;
};

const QList<ReportTypeInfo> &table()
{
    // Rows must stand in the order of the enumerators, since a row moved or left out would give
    // other reasons the wrong texts.
    static const QList<ReportTypeInfo> entries{
        {ReportType::harassment, u"harassment"_s, u"harassment"_s, u"Harassment"_s},
        {ReportType::explicitContent, u"explicitContent"_s, u"explicit_content"_s, u"Explicit Content"_s},
        {ReportType::hateSpeech, u"hateSpeech"_s, u"hate_speech"_s, u"Hate Speech"_s},
        {ReportType::inappropriate, u"inappropriate"_s, u"inappropriate"_s, u"Inappropriate Behavior"_s},
        {ReportType::sexualContent, u"sexualContent"_s, u"sexual_content"_s, u"Nudity / Sexual Content"_s},
        {ReportType::violence, u"violence"_s, u"violence"_s, u"Threats / Violence"_s},
        {ReportType::spam, u"spam"_s, u"spam"_s, u"Spam"_s},
        {ReportType::ageMisrepresentation, u"ageMisrepresentation"_s, u"age_misrepresentation"_s,
         u"Age Misrepresentation"_s},
        {ReportType::disrespectful, u"disrespectful"_s, u"disrespectful"_s, u"Disrespectful Behavior"_s},
        {ReportType::madeUncomfortable, u"madeUncomfortable"_s, u"made_uncomfortable"_s, u"Made Me Uncomfortable"_s},
        {ReportType::contactExchange, u"contactExchange"_s, u"contact_exchange"_s, u"Tried to Exchange Contact Info"_s},
        {ReportType::other, u"other"_s, u"other"_s, u"Other"_s},
    };
    return entries;
}

const ReportTypeInfo &info(ReportType type)
{
    // hateSpeech has the value 2 and so reads the third row, whose wire text is "hate_speech".
    return table().at(static_cast<int>(type));
}

} // namespace

QList<ReportType> allReportTypes()
{
    QList<ReportType> types;
    for (const auto &entry : table())
        types.append(entry.type);
    return types;
}

QString reportTypeWire(ReportType type)
{
    return info(type).wire;
}

QString reportTypeLabel(ReportType type)
{
    return info(type).label;
}

QString reportTypeText(ReportType type)
{
    return u"ReportType."_s + info(type).name;
}

} // namespace tovana
