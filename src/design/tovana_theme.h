#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QDateTime;

namespace tovana {

class Clock;
class ClockTimer;

// 8-bit alpha for an opacity: 255 times the opacity, halves rounded away from zero.
[[nodiscard]] int opacityToAlpha(double opacity);
// The colour with its alpha replaced by the one for `opacity`.
[[nodiscard]] QColor withOpacity(QColor color, double opacity);

struct BoxShadow
{
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spread = 0;

    // {color, offsetX, offsetY, blurRadius, spread}, the form TvBoxShadow reads.
    [[nodiscard]] QVariantMap toVariant() const;
    bool operator==(const BoxShadow &) const = default;
};

// Colours of the design layer that stay the same night and day.
namespace palette {
inline constexpr QRgb brand = 0xFFB8205B;
inline constexpr QRgb deepBrand = 0xFF8B1545;
inline constexpr QRgb danger = 0xFFE73651;
inline constexpr QRgb success = 0xFF2B7554;
inline constexpr QRgb warning = 0xFFF8A34D;
inline constexpr QRgb accentBlue = 0xFF2BC5FF;
inline constexpr QRgb ink = 0xFF1F2937;
inline constexpr QRgb slate = 0xFF656C79;
inline constexpr QRgb mist = 0xFF9CA3AF;
inline constexpr QRgb line = 0xFFE5E7EB;
inline constexpr QRgb softSurface = 0xFFF9F9F9;
inline constexpr QRgb fieldLine = 0xFFD0D5DD;
inline constexpr QRgb toastSurface = 0xFF2D2D2D;
// A notice's kind on the dark toast surface, where the plain success green
// and danger red read below 3:1.
inline constexpr QRgb noticeSuccess = 0xFF4CC38A;
inline constexpr QRgb noticeDanger = 0xFFFF7A8A;
} // namespace palette

// The palette of the whole client. Night or day follows the local clock
// alone: night from 20:00 to 06:59, day from 07:00 to 19:59. A screen reads
// its colours by the thousand while it lays out a list, so the theme works
// out local time once and keeps the answer for as long as the clock stays
// inside that day or night; a read past its end (or before its start) looks
// again, so a read always reflects the hour it is made in. QML bindings are
// told to re-read when an hour boundary passes, and the hourly look also
// catches a change of time zone, the whole palette at once.
class TovanaTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool isDark READ isDark NOTIFY paletteChanged)

    Q_PROPERTY(QColor scaffoldBg READ scaffoldBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor modalBg READ modalBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor cardBg READ cardBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY paletteChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY paletteChanged)
    Q_PROPERTY(QColor headerIcon READ headerIcon NOTIFY paletteChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor textTertiary READ textTertiary NOTIFY paletteChanged)
    Q_PROPERTY(QColor textHint READ textHint NOTIFY paletteChanged)
    Q_PROPERTY(QColor iconSecondary READ iconSecondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor chevronColor READ chevronColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor outlineBorder READ outlineBorder NOTIFY paletteChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY paletteChanged)
    Q_PROPERTY(QColor inputFill READ inputFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor inputBorder READ inputBorder NOTIFY paletteChanged)
    Q_PROPERTY(QColor cursorColor READ cursorColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor avatarFallbackBg READ avatarFallbackBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor faintFill READ faintFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor strongFill READ strongFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor readabilityScrim READ readabilityScrim NOTIFY paletteChanged)
    Q_PROPERTY(QColor drawerBg READ drawerBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor drawerActiveItemText READ drawerActiveItemText NOTIFY paletteChanged)
    Q_PROPERTY(QColor drawerInactiveItemBg READ drawerInactiveItemBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor drawerInactiveItemBorder READ drawerInactiveItemBorder NOTIFY paletteChanged)
    Q_PROPERTY(QColor drawerSearchFill READ drawerSearchFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor drawerSearchBorder READ drawerSearchBorder NOTIFY paletteChanged)
    Q_PROPERTY(QColor brandText READ brandText NOTIFY paletteChanged)
    Q_PROPERTY(QColor successText READ successText NOTIFY paletteChanged)
    Q_PROPERTY(QColor warningText READ warningText NOTIFY paletteChanged)

    Q_PROPERTY(qreal glowOpacityTopRight READ glowOpacityTopRight NOTIFY paletteChanged)
    Q_PROPERTY(qreal glowOpacityBottomLeft READ glowOpacityBottomLeft NOTIFY paletteChanged)
    Q_PROPERTY(QVariantList cardShadow READ cardShadowVariant NOTIFY paletteChanged)
    Q_PROPERTY(QVariantList shadowSm READ shadowSmVariant CONSTANT)
    Q_PROPERTY(QVariantList shadowMd READ shadowMdVariant CONSTANT)

    Q_PROPERTY(QColor brand READ brand CONSTANT)
    Q_PROPERTY(QColor deepBrand READ deepBrand CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor dangerFill READ dangerFill CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor accentBlue READ accentBlue CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor slate READ slate CONSTANT)
    Q_PROPERTY(QColor mist READ mist CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor softSurface READ softSurface CONSTANT)
    Q_PROPERTY(QColor fieldLine READ fieldLine CONSTANT)
    Q_PROPERTY(QColor toastSurface READ toastSurface CONSTANT)

    // Surfaces and texts of the brand-coloured screens and the home header,
    // chosen so that what a person must read stands at least 3:1 against
    // what is drawn behind it.
    Q_PROPERTY(QColor brandShade READ brandShade CONSTANT)
    Q_PROPERTY(QColor brandPanelFill READ brandPanelFill CONSTANT)
    Q_PROPERTY(QColor onBrandMuted READ onBrandMuted CONSTANT)
    Q_PROPERTY(QColor errorChip READ errorChip CONSTANT)
    Q_PROPERTY(QColor accentButtonLabel READ accentButtonLabel CONSTANT)
    // The call chat's partner bubble and partner typing pill, on its dark panel.
    Q_PROPERTY(QColor callChatPartner READ callChatPartner CONSTANT)
    Q_PROPERTY(QColor callChatPartnerTyping READ callChatPartnerTyping CONSTANT)
    Q_PROPERTY(QColor headerBg READ headerBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor tabPillFill READ tabPillFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor tabIndicatorFill READ tabIndicatorFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor tabIconIdle READ tabIconIdle NOTIFY paletteChanged)

    // Layout of a desktop window. `windowWidth` is fed by the root window;
    // screens read the size class instead of testing widths themselves.
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(SizeClass sizeClass READ sizeClass NOTIFY sizeClassChanged)
    Q_PROPERTY(bool isCompact READ isCompact NOTIFY sizeClassChanged)
    Q_PROPERTY(bool isWide READ isWide NOTIFY sizeClassChanged)
    Q_PROPERTY(int formColumnWidth READ formColumnWidth CONSTANT)
    Q_PROPERTY(int conversationColumnWidth READ conversationColumnWidth CONSTANT)
    Q_PROPERTY(int sheetMaxWidth READ sheetMaxWidth CONSTANT)
    Q_PROPERTY(int noticeMaxWidth READ noticeMaxWidth CONSTANT)
    // The home's tab bar; what floats over the window keeps below it.
    Q_PROPERTY(int homeHeaderHeight READ homeHeaderHeight CONSTANT)
    Q_PROPERTY(int pageGutter READ pageGutter NOTIFY sizeClassChanged)
    Q_PROPERTY(int minimumWindowWidth READ minimumWindowWidth CONSTANT)
    Q_PROPERTY(int minimumWindowHeight READ minimumWindowHeight CONSTANT)
    Q_PROPERTY(QColor frostedFill READ frostedFill CONSTANT)
    Q_PROPERTY(QColor frostedFillUnblurred READ frostedFillUnblurred CONSTANT)

    // Colours of single screens and components, named here so that no view
    // spells a colour of its own.
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QColor black READ black CONSTANT)
    Q_PROPERTY(QColor cameraPanel READ cameraPanel CONSTANT)
    Q_PROPERTY(QColor cameraBacking READ cameraBacking CONSTANT)
    Q_PROPERTY(QColor cameraError READ cameraError CONSTANT)
    Q_PROPERTY(QColor voicePink READ voicePink CONSTANT)
    // The clips feed: a liked clip's heart, and its menu sheet.
    Q_PROPERTY(QColor likePink READ likePink CONSTANT)
    Q_PROPERTY(QColor clipSheetBg READ clipSheetBg CONSTANT)
    Q_PROPERTY(QColor voiceCirclePressed READ voiceCirclePressed CONSTANT)
    Q_PROPERTY(QColor micRecordingTop READ micRecordingTop CONSTANT)
    Q_PROPERTY(QColor micListeningTop READ micListeningTop CONSTANT)
    Q_PROPERTY(QColor micIdleTop READ micIdleTop CONSTANT)
    Q_PROPERTY(QColor micIdleBottom READ micIdleBottom CONSTANT)
    Q_PROPERTY(QColor packagePrimary READ packagePrimary CONSTANT)
    Q_PROPERTY(QColor packageSurface READ packageSurface CONSTANT)
    Q_PROPERTY(QColor packageSurfaceHighest READ packageSurfaceHighest CONSTANT)
    Q_PROPERTY(QColor packageOnSurface READ packageOnSurface CONSTANT)
    Q_PROPERTY(QColor packageErrorContainer READ packageErrorContainer CONSTANT)
    Q_PROPERTY(QColor packageOnErrorContainer READ packageOnErrorContainer CONSTANT)
    Q_PROPERTY(QColor fieldHint READ fieldHint CONSTANT)
    Q_PROPERTY(QColor fieldLabel READ fieldLabel CONSTANT)
    Q_PROPERTY(QColor dialogBody READ dialogBody CONSTANT)
    Q_PROPERTY(QColor dialogSecondaryFill READ dialogSecondaryFill CONSTANT)
    Q_PROPERTY(QColor dialogSecondaryLabel READ dialogSecondaryLabel CONSTANT)
    Q_PROPERTY(QColor dialogDestructive READ dialogDestructive CONSTANT)
    Q_PROPERTY(QColor dialogClose READ dialogClose CONSTANT)
    Q_PROPERTY(QColor promptBackdropBottom READ promptBackdropBottom CONSTANT)
    Q_PROPERTY(QColor promptTintTop READ promptTintTop CONSTANT)
    Q_PROPERTY(QColor promptTintBottom READ promptTintBottom CONSTANT)
    Q_PROPERTY(QColor promptSampleTitle READ promptSampleTitle CONSTANT)
    Q_PROPERTY(QColor promptSampleText READ promptSampleText CONSTANT)
    Q_PROPERTY(QColor glassError READ glassError CONSTANT)
    Q_PROPERTY(QColor glassErrorText READ glassErrorText CONSTANT)
    Q_PROPERTY(QColor googleBorder READ googleBorder CONSTANT)
    Q_PROPERTY(QColor googleBlue READ googleBlue CONSTANT)
    Q_PROPERTY(QColor googleLabel READ googleLabel CONSTANT)

    // Spacing (gaps, margins, paddings) and corner radii on a 4-pixel grid:
    // step n is 4n pixels, so `space2_5` is 10 and `radius3` is 12. The type
    // sizes run from `fontSize3xs` (9) to `fontSize9xl` (36).
    Q_PROPERTY(int space0_5 READ space0_5 CONSTANT)
    Q_PROPERTY(int space1 READ space1 CONSTANT)
    Q_PROPERTY(int space1_5 READ space1_5 CONSTANT)
    Q_PROPERTY(int space2 READ space2 CONSTANT)
    Q_PROPERTY(int space2_5 READ space2_5 CONSTANT)
    Q_PROPERTY(int space3 READ space3 CONSTANT)
    Q_PROPERTY(int space3_5 READ space3_5 CONSTANT)
    Q_PROPERTY(int space4 READ space4 CONSTANT)
    Q_PROPERTY(int space5 READ space5 CONSTANT)
    Q_PROPERTY(int space6 READ space6 CONSTANT)
    Q_PROPERTY(int space8 READ space8 CONSTANT)
    Q_PROPERTY(int space10 READ space10 CONSTANT)
    Q_PROPERTY(int radius0_5 READ radius0_5 CONSTANT)
    Q_PROPERTY(int radius1 READ radius1 CONSTANT)
    Q_PROPERTY(int radius1_5 READ radius1_5 CONSTANT)
    Q_PROPERTY(int radius2 READ radius2 CONSTANT)
    Q_PROPERTY(int radius2_5 READ radius2_5 CONSTANT)
    Q_PROPERTY(int radius3 READ radius3 CONSTANT)
    Q_PROPERTY(int radius3_5 READ radius3_5 CONSTANT)
    Q_PROPERTY(int radius4 READ radius4 CONSTANT)
    Q_PROPERTY(int radius4_5 READ radius4_5 CONSTANT)
    Q_PROPERTY(int radius5 READ radius5 CONSTANT)
    Q_PROPERTY(int radius5_5 READ radius5_5 CONSTANT)
    Q_PROPERTY(int radius6 READ radius6 CONSTANT)
    Q_PROPERTY(int radius6_5 READ radius6_5 CONSTANT)
    Q_PROPERTY(int radius10 READ radius10 CONSTANT)
    Q_PROPERTY(int fontSize3xs READ fontSize3xs CONSTANT)
    Q_PROPERTY(int fontSize2xs READ fontSize2xs CONSTANT)
    Q_PROPERTY(int fontSizeXs READ fontSizeXs CONSTANT)
    Q_PROPERTY(int fontSizeSm READ fontSizeSm CONSTANT)
    Q_PROPERTY(int fontSizeMd READ fontSizeMd CONSTANT)
    Q_PROPERTY(int fontSizeBase READ fontSizeBase CONSTANT)
    Q_PROPERTY(int fontSizeLg READ fontSizeLg CONSTANT)
    Q_PROPERTY(int fontSizeXl READ fontSizeXl CONSTANT)
    Q_PROPERTY(int fontSize2xl READ fontSize2xl CONSTANT)
    Q_PROPERTY(int fontSize3xl READ fontSize3xl CONSTANT)
    Q_PROPERTY(int fontSize4xl READ fontSize4xl CONSTANT)
    Q_PROPERTY(int fontSize5xl READ fontSize5xl CONSTANT)
    Q_PROPERTY(int fontSize6xl READ fontSize6xl CONSTANT)
    Q_PROPERTY(int fontSize7xl READ fontSize7xl CONSTANT)
    Q_PROPERTY(int fontSize8xl READ fontSize8xl CONSTANT)
    Q_PROPERTY(int fontSize9xl READ fontSize9xl CONSTANT)

public:
    enum class Token {
        ScaffoldBg,
        ModalBg,
        CardBg,
        CardBorder,
        TextPrimary,
        HeaderIcon,
        TextSecondary,
        TextTertiary,
        TextHint,
        IconSecondary,
        ChevronColor,
        OutlineBorder,
        Divider,
        InputFill,
        InputBorder,
        CursorColor,
        AvatarFallbackBg,
        FaintFill,
        StrongFill,
        ReadabilityScrim,
        DrawerBg,
        DrawerActiveItemText,
        DrawerInactiveItemBg,
        DrawerInactiveItemBorder,
        DrawerSearchFill,
        DrawerSearchBorder,
        BrandText,
        SuccessText,
        WarningText,
    };
    Q_ENUM(Token)

    enum class SizeClass { Compact, Regular, Wide };
    Q_ENUM(SizeClass)

    // Under this width a window is compact; from the wide one on, wide.
    static constexpr qreal compactBelow = 700;
    static constexpr qreal wideFrom = 1400;

    explicit TovanaTheme(QObject *parent = nullptr);

    // Night when the local hour is 20 or later, or 6 or earlier.
    [[nodiscard]] static bool isDarkAtHour(int hour);
    [[nodiscard]] static bool isDarkAt(const QDateTime &localTime);
    // Reads the clock and works out local time now.
    [[nodiscard]] static bool isDarkNow();

    [[nodiscard]] static QColor token(Token token, bool dark);
    [[nodiscard]] static qreal glowOpacityTopRight(bool dark) { return dark ? 0.14 : 0.08; }
    [[nodiscard]] static qreal glowOpacityBottomLeft(bool dark) { return dark ? 0.10 : 0.06; }
    [[nodiscard]] static QList<BoxShadow> cardShadow(bool dark);
    [[nodiscard]] static const QList<BoxShadow> &shadowSm();
    [[nodiscard]] static const QList<BoxShadow> &shadowMd();

    // The brand screens' darkening towards the bottom edge (its strongest
    // point), the faint panel on them, and their secondary text.
    [[nodiscard]] static QColor brandShade() { return QColor::fromRgba(0x59000000); }
    [[nodiscard]] static QColor brandPanelFill() { return QColor::fromRgba(0x14FFFFFF); }
    [[nodiscard]] static QColor onBrandMuted() { return QColor::fromRgba(0xB3FFFFFF); }
    // The light backing under error text on a brand screen: the error red on
    // the brand colour itself reads at about 1.5:1.
    [[nodiscard]] static QColor errorChip() { return QColor::fromRgba(0xFFFFF1F3); }
    [[nodiscard]] static QColor callChatPartner() { return QColor::fromRgba(0xFF424242); }
    [[nodiscard]] static QColor callChatPartnerTyping() { return QColor::fromRgba(0xFF505050); }
    // The label on the light accent-blue button: white on it reads at 2:1.
    [[nodiscard]] static QColor accentButtonLabel() { return QColor::fromRgba(palette::ink); }
    [[nodiscard]] static QColor headerBg(bool dark) { return QColor::fromRgba(dark ? 0xFF0D0D0D : palette::brand); }
    [[nodiscard]] static QColor tabPillFill(bool dark) { return QColor::fromRgba(dark ? 0x0FFFFFFF : 0x24FFFFFF); }
    [[nodiscard]] static QColor tabIndicatorFill(bool dark)
    {
        return QColor::fromRgba(dark ? palette::brand : 0x40FFFFFF);
    }
    // The resting tab icon: grey on the night header; on the brand-coloured
    // day header grey reads at 1.3:1, so a translucent white stands in.
    [[nodiscard]] static QColor tabIconIdle(bool dark) { return QColor::fromRgba(dark ? palette::mist : 0xC7FFFFFF); }

    // The palette's night or day at the clock's time now; see the class.
    [[nodiscard]] bool isDark() const;
    // Re-reads the clock, tells bindings when the palette flipped, and arms
    // the next hour-boundary check on the clock installed now.
    Q_INVOKABLE void refresh();

    QColor scaffoldBg() const { return token(Token::ScaffoldBg, isDark()); }
    QColor modalBg() const { return token(Token::ModalBg, isDark()); }
    QColor cardBg() const { return token(Token::CardBg, isDark()); }
    QColor cardBorder() const { return token(Token::CardBorder, isDark()); }
    QColor textPrimary() const { return token(Token::TextPrimary, isDark()); }
    QColor headerIcon() const { return token(Token::HeaderIcon, isDark()); }
    QColor textSecondary() const { return token(Token::TextSecondary, isDark()); }
    QColor textTertiary() const { return token(Token::TextTertiary, isDark()); }
    QColor textHint() const { return token(Token::TextHint, isDark()); }
    QColor iconSecondary() const { return token(Token::IconSecondary, isDark()); }
    QColor chevronColor() const { return token(Token::ChevronColor, isDark()); }
    QColor outlineBorder() const { return token(Token::OutlineBorder, isDark()); }
    QColor divider() const { return token(Token::Divider, isDark()); }
    QColor inputFill() const { return token(Token::InputFill, isDark()); }
    QColor inputBorder() const { return token(Token::InputBorder, isDark()); }
    QColor cursorColor() const { return token(Token::CursorColor, isDark()); }
    QColor avatarFallbackBg() const { return token(Token::AvatarFallbackBg, isDark()); }
    QColor faintFill() const { return token(Token::FaintFill, isDark()); }
    QColor strongFill() const { return token(Token::StrongFill, isDark()); }
    QColor readabilityScrim() const { return token(Token::ReadabilityScrim, isDark()); }
    QColor drawerBg() const { return token(Token::DrawerBg, isDark()); }
    QColor drawerActiveItemText() const { return token(Token::DrawerActiveItemText, isDark()); }
    QColor drawerInactiveItemBg() const { return token(Token::DrawerInactiveItemBg, isDark()); }
    QColor drawerInactiveItemBorder() const { return token(Token::DrawerInactiveItemBorder, isDark()); }
    QColor drawerSearchFill() const { return token(Token::DrawerSearchFill, isDark()); }
    QColor drawerSearchBorder() const { return token(Token::DrawerSearchBorder, isDark()); }
    QColor brandText() const { return token(Token::BrandText, isDark()); }
    QColor successText() const { return token(Token::SuccessText, isDark()); }
    QColor warningText() const { return token(Token::WarningText, isDark()); }

    qreal glowOpacityTopRight() const { return glowOpacityTopRight(isDark()); }
    qreal glowOpacityBottomLeft() const { return glowOpacityBottomLeft(isDark()); }
    QVariantList cardShadowVariant() const;
    QVariantList shadowSmVariant() const;
    QVariantList shadowMdVariant() const;

    QColor brand() const { return QColor::fromRgba(palette::brand); }
    QColor deepBrand() const { return QColor::fromRgba(palette::deepBrand); }
    QColor danger() const { return QColor::fromRgba(palette::danger); }
    // A filled destructive button under white text: white on the danger red
    // reads at 4.2:1.
    QColor dangerFill() const { return QColor::fromRgba(0xFFD42A45); }
    QColor success() const { return QColor::fromRgba(palette::success); }
    QColor warning() const { return QColor::fromRgba(palette::warning); }
    QColor accentBlue() const { return QColor::fromRgba(palette::accentBlue); }
    QColor ink() const { return QColor::fromRgba(palette::ink); }
    QColor slate() const { return QColor::fromRgba(palette::slate); }
    QColor mist() const { return QColor::fromRgba(palette::mist); }
    QColor line() const { return QColor::fromRgba(palette::line); }
    QColor softSurface() const { return QColor::fromRgba(palette::softSurface); }
    QColor fieldLine() const { return QColor::fromRgba(palette::fieldLine); }
    QColor toastSurface() const { return QColor::fromRgba(palette::toastSurface); }
    QColor headerBg() const { return headerBg(isDark()); }
    QColor tabPillFill() const { return tabPillFill(isDark()); }
    QColor tabIndicatorFill() const { return tabIndicatorFill(isDark()); }
    QColor tabIconIdle() const { return tabIconIdle(isDark()); }

    [[nodiscard]] static SizeClass sizeClassFor(qreal width);
    // The width of a centred column of at most `maxWidth` in `available`,
    // leaving the gutter of the width's size class on both sides.
    [[nodiscard]] static qreal columnWidthFor(qreal available, qreal maxWidth);
    // Dialog fills: over a blurred page, and where no blur is drawn, dense
    // enough that the page's text cannot be read through it.
    [[nodiscard]] static QColor frostedFillFor(bool blurred);

    [[nodiscard]] qreal windowWidth() const { return _windowWidth; }
    void setWindowWidth(qreal width);
    [[nodiscard]] SizeClass sizeClass() const { return sizeClassFor(_windowWidth); }
    [[nodiscard]] bool isCompact() const { return sizeClass() == SizeClass::Compact; }
    [[nodiscard]] bool isWide() const { return sizeClass() == SizeClass::Wide; }
    [[nodiscard]] int pageGutter() const { return isCompact() ? 16 : 24; }
    static constexpr int formColumnWidth() { return 440; }
    static constexpr int conversationColumnWidth() { return 760; }
    static constexpr int sheetMaxWidth() { return 560; }
    // A toast or the snack bar: centred and no wider, so a page's corner
    // controls (back, close, send) stay in sight beside it.
    static constexpr int noticeMaxWidth() { return 480; }
    static constexpr int homeHeaderHeight() { return 60; }
    static constexpr int minimumWindowWidth() { return 800; }
    static constexpr int minimumWindowHeight() { return 600; }
    QColor frostedFill() const { return frostedFillFor(true); }
    QColor frostedFillUnblurred() const { return frostedFillFor(false); }
    static constexpr int space0_5() { return 2; }
    static constexpr int space1() { return 4; }
    static constexpr int space1_5() { return 6; }
    static constexpr int space2() { return 8; }
    static constexpr int space2_5() { return 10; }
    static constexpr int space3() { return 12; }
    static constexpr int space3_5() { return 14; }
    static constexpr int space4() { return 16; }
    static constexpr int space5() { return 20; }
    static constexpr int space6() { return 24; }
    static constexpr int space8() { return 32; }
    static constexpr int space10() { return 40; }
    static constexpr int radius0_5() { return 2; }
    static constexpr int radius1() { return 4; }
    static constexpr int radius1_5() { return 6; }
    static constexpr int radius2() { return 8; }
    static constexpr int radius2_5() { return 10; }
    static constexpr int radius3() { return 12; }
    static constexpr int radius3_5() { return 14; }
    static constexpr int radius4() { return 16; }
    static constexpr int radius4_5() { return 18; }
    static constexpr int radius5() { return 20; }
    static constexpr int radius5_5() { return 22; }
    static constexpr int radius6() { return 24; }
    static constexpr int radius6_5() { return 26; }
    static constexpr int radius10() { return 40; }
    static constexpr int fontSize3xs() { return 9; }
    static constexpr int fontSize2xs() { return 11; }
    static constexpr int fontSizeXs() { return 12; }
    static constexpr int fontSizeSm() { return 13; }
    static constexpr int fontSizeMd() { return 14; }
    static constexpr int fontSizeBase() { return 15; }
    static constexpr int fontSizeLg() { return 16; }
    static constexpr int fontSizeXl() { return 17; }
    static constexpr int fontSize2xl() { return 18; }
    static constexpr int fontSize3xl() { return 20; }
    static constexpr int fontSize4xl() { return 22; }
    static constexpr int fontSize5xl() { return 24; }
    static constexpr int fontSize6xl() { return 26; }
    static constexpr int fontSize7xl() { return 28; }
    static constexpr int fontSize8xl() { return 34; }
    static constexpr int fontSize9xl() { return 36; }
    Q_INVOKABLE qreal columnWidth(qreal available, qreal maxWidth) const { return columnWidthFor(available, maxWidth); }

    // The colour with the alpha that `opacity` rounds to, for QML callers.
    Q_INVOKABLE QColor alpha(const QColor &color, qreal opacity) const { return withOpacity(color, opacity); }
    // The text-style table, by role name ("body", "barTitle", ...); see TextStyle.
    Q_INVOKABLE QVariantMap textStyle(const QString &role) const;
    // A style's face alone, typed, so that `font.family` bindings are checked
    // by the QML tooling and build no map.
    Q_INVOKABLE QString fontFamily(const QString &role) const;

    // Neutrals, for `whiteAt` / `blackAt` and plain use.
    [[nodiscard]] static QColor white() { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] static QColor black() { return QColor::fromRgba(0xFF000000); }
    // The camera dialog: its panel, the picture's backing and its error text.
    [[nodiscard]] static QColor cameraPanel() { return QColor::fromRgba(0xFF17181C); }
    [[nodiscard]] static QColor cameraBacking() { return QColor::fromRgba(0xFF0B0B0E); }
    [[nodiscard]] static QColor cameraError() { return QColor::fromRgba(0xFFFF6B6B); }
    // The voice bar's pink and its pressed circle.
    [[nodiscard]] static QColor voicePink() { return QColor::fromRgba(0xFFEC5C9A); }
    [[nodiscard]] static QColor likePink() { return QColor::fromRgba(0xFFE91E63); }
    [[nodiscard]] static QColor clipSheetBg() { return QColor::fromRgba(0xFF1A1A2E); }
    [[nodiscard]] static QColor voiceCirclePressed() { return QColor::fromRgbF(0.98f, 0.93f, 0.95f); }
    // The voice input button's gradient: recording, listening and idle.
    [[nodiscard]] static QColor micRecordingTop() { return QColor::fromRgba(0xFFFF5A5A); }
    [[nodiscard]] static QColor micListeningTop() { return QColor::fromRgba(0xFF5AA9FF); }
    [[nodiscard]] static QColor micIdleTop() { return QColor::fromRgba(0xFFB0B4BA); }
    [[nodiscard]] static QColor micIdleBottom() { return QColor::fromRgba(0xFF7D828A); }
    // The chat package's own surface family.
    [[nodiscard]] static QColor packagePrimary() { return QColor::fromRgba(0xFF00677F); }
    [[nodiscard]] static QColor packageSurface() { return QColor::fromRgba(0xFFF6FAFD); }
    [[nodiscard]] static QColor packageSurfaceHighest() { return QColor::fromRgba(0xFFDEE3E7); }
    [[nodiscard]] static QColor packageOnSurface() { return QColor::fromRgba(0xFF171C1F); }
    [[nodiscard]] static QColor packageErrorContainer() { return QColor::fromRgba(0xFFFFDAD6); }
    [[nodiscard]] static QColor packageOnErrorContainer() { return QColor::fromRgba(0xFF410002); }
    // Text fields: the hint and the label.
    [[nodiscard]] static QColor fieldHint() { return QColor::fromRgba(0xFF686D72); }
    [[nodiscard]] static QColor fieldLabel() { return QColor::fromRgba(0xFF555555); }
    // The plain dialog: body text, the secondary button's fill and label, the destructive fill, the close glyph.
    [[nodiscard]] static QColor dialogBody() { return QColor::fromRgba(0xFF757575); }
    [[nodiscard]] static QColor dialogSecondaryFill() { return QColor::fromRgba(0xFFF5F5F5); }
    [[nodiscard]] static QColor dialogSecondaryLabel() { return QColor::fromRgba(0xFF616161); }
    [[nodiscard]] static QColor dialogDestructive() { return QColor::fromRgba(0xFFE53935); }
    [[nodiscard]] static QColor dialogClose() { return QColor::fromRgba(0xFF9E9E9E); }
    // The notification prompt: the backdrop's lower end and its two moving tints, and the sample notification's title
    // and text.
    [[nodiscard]] static QColor promptBackdropBottom() { return QColor::fromRgba(0xFF8B1845); }
    [[nodiscard]] static QColor promptTintTop() { return QColor::fromRgbF(0.83f, 0.27f, 0.48f); }
    [[nodiscard]] static QColor promptTintBottom() { return QColor::fromRgbF(0.72f, 0.13f, 0.36f); }
    [[nodiscard]] static QColor promptSampleTitle() { return QColor::fromRgba(0xFF111827); }
    [[nodiscard]] static QColor promptSampleText() { return QColor::fromRgba(0xFF374151); }
    // Errors on the glass dialogs and brand screens: the chip's tint and its text.
    [[nodiscard]] static QColor glassError() { return QColor::fromRgbF(0.9f, 0.2f, 0.2f); }
    [[nodiscard]] static QColor glassErrorText() { return QColor::fromRgba(0xFFFFB4B4); }
    // The Google button: its border, the mark's blue and the label.
    [[nodiscard]] static QColor googleBorder() { return QColor::fromRgba(0xFFDADCE0); }
    [[nodiscard]] static QColor googleBlue() { return QColor::fromRgba(0xFF4285F4); }
    [[nodiscard]] static QColor googleLabel() { return QColor::fromRgba(0xFF1F1F1F); }
    // White or black at an opacity, as exact as Qt.rgba gives it.
    Q_INVOKABLE QColor whiteAt(qreal opacity) const { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
    Q_INVOKABLE QColor blackAt(qreal opacity) const { return QColor::fromRgbF(0, 0, 0, float(opacity)); }
    // The colour at an opacity, as exact as Qt.rgba gives it (`alpha` rounds
    // to 8 bits first).
    Q_INVOKABLE QColor translucent(QColor color, qreal opacity) const
    {
        color.setAlphaF(float(opacity));
        return color;
    }

Q_SIGNALS:
    void paletteChanged();
    void windowWidthChanged();
    void sizeClassChanged();

private:
    void armBoundaryCheck();
    // Works out local time and keeps the answer with the stretch of clock
    // time it holds for.
    void lookAtLocalTime() const;

    // What bindings were last told.
    bool _lastDark = false;
    // The answer reads are given, from `_darkFromMs` until `_darkUntilMs` on
    // `_darkClock` (a test may install another clock).
    mutable bool _dark = false;
    mutable qint64 _darkFromMs = 0;
    mutable qint64 _darkUntilMs = 0;
    mutable const Clock *_darkClock = nullptr;
    // A window of the default size until the root window reports its own.
    qreal _windowWidth = 1280;
    ClockTimer *_boundaryTimer = nullptr;
};

} // namespace tovana
