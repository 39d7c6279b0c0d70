/*
 * Holds the design layer's text styles in one fixed list of role names and styles and answers
 * lookups from it. Finding a style and listing the roles both read that list, so a row added there
 * is found and listed with no other change. Styles are handed out as copies, which lets a caller
 * recolour one without touching the shared row.
 */
#include "text_style.h"

#include "tovana_theme.h"

#include <QList>
#include <QPair>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const QList<QPair<QString, TextStyle>> &table()
{
    static const QColor ink = QColor::fromRgba(palette::ink);
    static const QColor slate = QColor::fromRgba(palette::slate);
    static const QColor white = QColor(Qt::white);
    // Built on the first call and then kept, so the returned reference stays valid. The values
    // follow the field order of TextStyle: bodyLarge is 16 px at weight 400 with 16 * 1.5 = 24 px
    // lines. An empty last value leaves the colour invalid.
    static const QList<QPair<QString, TextStyle>> rows = {
        {u"displayHeading"_s, {fonts::heading, 24, 600, 1.3, 0, ink}},
        {u"pageHeading"_s, {fonts::heading, 20, 600, 1.3, 0, ink}},
        {u"barTitle"_s, {fonts::heading, 20, 500, 0, -0.5, white}},
        {u"sectionHeading"_s, {fonts::body, 16, 600, 1.4, 0, ink}},
        {u"bodyLarge"_s, {fonts::body, 16, 400, 1.5, 0, ink}},
        {u"body"_s, {fonts::body, 15, 400, 1.5, 0, ink}},
        {u"listTitle"_s, {fonts::body, 15, 500, 1.4, 0, ink}},
        {u"label"_s, {fonts::body, 14, 500, 1.4, 0, ink}},
        {u"bodySmall"_s, {fonts::body, 14, 400, 1.5, 0, slate}},
        {u"listSubtitle"_s, {fonts::body, 13, 400, 1.4, 0, slate}},
        {u"caption"_s, {fonts::body, 12, 400, 1.4, 0, slate}},
        {u"buttonLabel"_s, {fonts::body, 15, 600, 1.2, 0, white}},
        {u"largeButtonLabel"_s, {fonts::body, 16, 600, 1.2, 0, white}},
        {u"input"_s, {fonts::input, 16, 400, 1.5, 0.5, {}}},
        {u"fieldLabel"_s, {fonts::input, 14, 400, 1.43, 0.25, {}}},
        {u"fieldNote"_s, {fonts::input, 12, 400, 1.33, 0.4, {}}},
        {u"packageButtonLabel"_s, {fonts::button, 14, 600, 1.43, 0.1, {}}},
    };
    return rows;
}

} // namespace

TextStyle TextStyle::secondary() const
{
    auto copy = *this;
    copy.color = QColor::fromRgba(palette::slate);
    return copy;
}

QVariantMap TextStyle::toVariant() const
{
    // An invalid colour leaves as an empty QVariant, so QML can tell "set by the caller" from a
    // real black.
    return {
        {u"family"_s, family},
        {u"pixelSize"_s, pixelSize},
        {u"weight"_s, weight},
        {u"lineHeight"_s, lineHeight},
        {u"letterSpacing"_s, letterSpacing},
        {u"color"_s, color.isValid() ? QVariant(color) : QVariant()},
    };
}

std::optional<TextStyle> TextStyle::forRole(const QString &role)
{
    // The match is exact and case-sensitive; should a name be listed twice, the first row wins.
    for (const auto &[name, style] : table()) {
        if (name == role)
            return style;
    }
    return std::nullopt;
}

QStringList TextStyle::roles()
{
    QStringList names;
    for (const auto &row : table())
        names << row.first;
    return names;
}

} // namespace tovana
