#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tovana {

// Font families of the design layer. The heading face is an open geometric
// display face standing in for the brand's own heading font.
namespace fonts {
inline const QString body = QStringLiteral("Poppins");
inline const QString heading = QStringLiteral("Outfit");
inline const QString input = QStringLiteral("Jost");
inline const QString button = QStringLiteral("Montserrat");
} // namespace fonts

// One row of the shared text-style table. Sizes and letter spacing are in
// pixels; lineHeight is a multiple of the font size (0 when the style leaves
// it to the font); an invalid colour means "set by the caller".
struct TextStyle
{
    QString family;
    qreal pixelSize = 14;
    int weight = 400;
    qreal lineHeight = 0;
    qreal letterSpacing = 0;
    QColor color;

    // The same style in the secondary text colour, everything else unchanged.
    [[nodiscard]] TextStyle secondary() const;
    [[nodiscard]] QVariantMap toVariant() const;
    bool operator==(const TextStyle &) const = default;

    // "displayHeading", "pageHeading", "barTitle", "sectionHeading",
    // "bodyLarge", "body", "listTitle", "label", "bodySmall", "listSubtitle",
    // "caption", "buttonLabel", "largeButtonLabel", "input", "fieldLabel",
    // "fieldNote", "packageButtonLabel".
    [[nodiscard]] static std::optional<TextStyle> forRole(const QString &role);
    [[nodiscard]] static QStringList roles();
};

} // namespace tovana
