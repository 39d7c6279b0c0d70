#include "tovana_theme.h"

#include "frame_setup.h"
#include "platform/clock.h"
#include "text_style.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcTheme, "tovana.design.theme")

using namespace Qt::StringLiterals;

namespace tovana {

int opacityToAlpha(double opacity)
{
    const double clamped = std::clamp(opacity, 0.0, 1.0);
    // Trim binary noise first so that 0.3 (76.5 exactly on paper) rounds up.
    const double scaled = std::round(clamped * 255.0 * 1e9) / 1e9;
    return int(std::lround(scaled));
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlpha(opacityToAlpha(opacity));
    return color;
}

QVariantMap BoxShadow::toVariant() const
{
    return {
        {u"color"_s, color},           {u"offsetX"_s, offset.x()}, {u"offsetY"_s, offset.y()},
        {u"blurRadius"_s, blurRadius}, {u"spread"_s, spread},
    };
}

namespace {

struct Pair
{
    QRgb night;
    QRgb day;
};

Pair pairOf(TovanaTheme::Token token)
{
    using T = TovanaTheme::Token;
    switch (token) {
    case T::ScaffoldBg:
        return {0xFF0D0D0D, 0xFFF5F5F7};
    case T::ModalBg:
        return {0xFF1A1A2E, 0xFFFFFFFF};
    case T::CardBg:
        return {0x12FFFFFF, 0xFFFFFFFF};
    case T::CardBorder:
        return {0x1FFFFFFF, 0xFFE8E8ED};
    case T::TextPrimary:
        return {0xFFFFFFFF, 0xFF1F2937};
    case T::HeaderIcon:
        return {0xFFFFFFFF, 0xFF1F2937};
    // Secondary and tertiary texts and hints still read at 4.5:1 on the page,
    // on the brand-tinted pages and on the fields and cards that lie on them,
    // in both palettes.
    case T::TextSecondary:
        return {0xA6FFFFFF, 0xFF5F6673};
    case T::TextTertiary:
        return {0x8CFFFFFF, 0xFF5F6673};
    case T::TextHint:
        return {0x8CFFFFFF, 0xFF5F6673};
    // The brand colour as text or an outline-free button's label: on the
    // night page the brand itself reads at 3:1.
    case T::BrandText:
        return {0xFFF06A9B, palette::brand};
    // Statuses as text: the day's amber and the night's green are too pale
    // on their pages.
    case T::SuccessText:
        return {0xFF4CC38A, palette::success};
    case T::WarningText:
        return {palette::warning, 0xFFA8540A};
    case T::IconSecondary:
        return {0x99FFFFFF, 0xFF6B7280};
    case T::ChevronColor:
        return {0x4DFFFFFF, 0xFF9CA3AF};
    case T::OutlineBorder:
        return {0x4DFFFFFF, 0xFFE5E7EB};
    case T::Divider:
        return {0x0FFFFFFF, 0xFFE5E7EB};
    case T::InputFill:
        return {0x14FFFFFF, 0xFFF3F4F6};
    case T::InputBorder:
        return {0x2EFFFFFF, 0xFFE5E7EB};
    case T::CursorColor:
        return {0xFFFFFFFF, 0xFFB8205B};
    case T::AvatarFallbackBg:
        return {0x33FFFFFF, 0xFFF3F4F6};
    case T::FaintFill:
        return {0x0AFFFFFF, 0xFFF9FAFB};
    case T::StrongFill:
        return {0x33FFFFFF, 0xFFE5E7EB};
    case T::ReadabilityScrim:
        return {0x2E000000, 0x00000000};
    case T::DrawerBg:
        return {0xFF0D0D0D, 0xFFFFFFFF};
    case T::DrawerActiveItemText:
        return {0xFFB8205B, 0xFFFFFFFF};
    case T::DrawerInactiveItemBg:
        return {0x19FFFFFF, 0xFFF5F5F7};
    case T::DrawerInactiveItemBorder:
        return {0x28FFFFFF, 0xFFE8E8ED};
    case T::DrawerSearchFill:
        return {0x1EFFFFFF, 0xFFF3F4F6};
    case T::DrawerSearchBorder:
        return {0x80FFFFFF, 0xFFE5E7EB};
    }
    return {0xFF000000, 0xFF000000};
}

QVariantList toVariantList(const QList<BoxShadow> &shadows)
{
    QVariantList list;
    for (const auto &s : shadows)
        list << s.toVariant();
    return list;
}

} // namespace

TovanaTheme::TovanaTheme(QObject *parent)
    : QObject(parent)
{
    _lastDark = isDark();
    // Whatever engine shows the design layer gets its fonts, even one that
    // did not run the app's start-up.
    FrameSetup::loadFonts();
    armBoundaryCheck();
}

bool TovanaTheme::isDarkAtHour(int hour)
{
    return hour >= 20 || hour <= 6;
}

bool TovanaTheme::isDarkAt(const QDateTime &localTime)
{
    return isDarkAtHour(localTime.toLocalTime().time().hour());
}

bool TovanaTheme::isDarkNow()
{
    return isDarkAt(QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()));
}

bool TovanaTheme::isDark() const
{
    const Clock &clock = Clock::instance();
    const qint64 nowMs = clock.nowMs();
    if (&clock != _darkClock || nowMs < _darkFromMs || nowMs >= _darkUntilMs)
        lookAtLocalTime();
    return _dark;
}

void TovanaTheme::lookAtLocalTime() const
{
    const Clock &clock = Clock::instance();
    const qint64 nowMs = clock.nowMs();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime();
    const int hour = local.time().hour();
    _dark = isDarkAtHour(hour);
    // The night that starts at 20:00 ends on the next day's morning.
    const QDate endDay = hour >= 20 ? local.date().addDays(1) : local.date();
    const qint64 untilMs = QDateTime(endDay, QTime(_dark ? 7 : 20, 0)).toMSecsSinceEpoch();
    _darkClock = &clock;
    _darkFromMs = nowMs;
    // Past the end already can only be a daylight-saving oddity: look again
    // at the next read then.
    _darkUntilMs = std::max(untilMs, nowMs + 1);
}

QColor TovanaTheme::token(Token token, bool dark)
{
    const auto pair = pairOf(token);
    return QColor::fromRgba(dark ? pair.night : pair.day);
}

QList<BoxShadow> TovanaTheme::cardShadow(bool dark)
{
    if (dark)
        return {};
    return {
        {withOpacity(Qt::black, 0.04), {0, 2}, 8, 0},
        {withOpacity(Qt::black, 0.02), {0, 1}, 2, 0},
    };
}

const QList<BoxShadow> &TovanaTheme::shadowSm()
{
    static const QList<BoxShadow> shadows{{withOpacity(Qt::black, 0.05), {0, 2}, 10, 0}};
    return shadows;
}

const QList<BoxShadow> &TovanaTheme::shadowMd()
{
    static const QList<BoxShadow> shadows{{withOpacity(Qt::black, 0.08), {0, 4}, 15, 0}};
    return shadows;
}

QVariantList TovanaTheme::cardShadowVariant() const
{
    return toVariantList(cardShadow(isDark()));
}

QVariantList TovanaTheme::shadowSmVariant() const
{
    return toVariantList(shadowSm());
}

QVariantList TovanaTheme::shadowMdVariant() const
{
    return toVariantList(shadowMd());
}

QVariantMap TovanaTheme::textStyle(const QString &role) const
{
    const auto style = TextStyle::forRole(role);
    if (!style) {
        qCWarning(lcTheme) << "unknown text style" << role;
        return TextStyle::forRole(u"body"_s)->toVariant();
    }
    return style->toVariant();
}

QString TovanaTheme::fontFamily(const QString &role) const
{
    const auto style = TextStyle::forRole(role);
    if (!style) {
        qCWarning(lcTheme) << "unknown text style" << role;
        return TextStyle::forRole(u"body"_s)->family;
    }
    return style->family;
}

TovanaTheme::SizeClass TovanaTheme::sizeClassFor(qreal width)
{
    if (width < compactBelow)
        return SizeClass::Compact;
    return width >= wideFrom ? SizeClass::Wide : SizeClass::Regular;
}

qreal TovanaTheme::columnWidthFor(qreal available, qreal maxWidth)
{
    const qreal gutter = sizeClassFor(available) == SizeClass::Compact ? 16 : 24;
    return std::max<qreal>(0, std::min(available - 2 * gutter, maxWidth));
}

QColor TovanaTheme::frostedFillFor(bool blurred)
{
    // Over a blur the page shows only as soft colour, so the fill may let it
    // through; without one, the page's text would stay sharp under a
    // translucent fill, so nearly all of it is covered.
    return QColor::fromRgba(blurred ? 0xD9121218 : 0xF7121218);
}

void TovanaTheme::setWindowWidth(qreal width)
{
    if (qFuzzyCompare(width, _windowWidth))
        return;
    const auto before = sizeClass();
    _windowWidth = width;
    Q_EMIT windowWidthChanged();
    if (sizeClass() != before)
        Q_EMIT sizeClassChanged();
}

void TovanaTheme::refresh()
{
    // Looks again whatever the kept answer holds for: the time zone may have
    // changed.
    lookAtLocalTime();
    const bool dark = _dark;
    if (dark != _lastDark) {
        _lastDark = dark;
        Q_EMIT paletteChanged();
    }
    armBoundaryCheck();
}

void TovanaTheme::armBoundaryCheck()
{
    if (_boundaryTimer) {
        _boundaryTimer->stop();
        _boundaryTimer->deleteLater();
    }
    const auto now = Clock::instance().now().toLocalTime();
    QDateTime next(now.date(), QTime(now.time().hour(), 0));
    next = next.addSecs(3600);
    // A whole-hour step can land inside a skipped daylight-saving hour; the
    // check then simply runs again an hour later.
    const qint64 waitMs = std::max<qint64>(1000, next.toMSecsSinceEpoch() - now.toMSecsSinceEpoch());
    _boundaryTimer = Clock::instance().singleShot(waitMs, this, [this] {
        _boundaryTimer = nullptr;
        refresh();
    });
}

} // namespace tovana
