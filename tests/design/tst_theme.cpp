/*
 * Checks the theme's tokens, palettes, text styles, shadows and widths, and the contrast of
 * colours drawn together. Some tests read the QML sources as text and hold them to the theme; the
 * rest call the theme directly. The palette tests put the manual clock in place before building a
 * theme, then move time in two ways: setting the clock changes only what a later read sees, while
 * advancing it also runs the timers that fall due. Day lasts from 07:00 up to, but not including,
 * 20:00 local time, and the expected colours and signal counts follow from that.
 */
#include "local_zone_guard.h"
#include "manual_clock.h"

#include "design/contrast.h"
#include "design/text_style.h"
#include "design/tovana_theme.h"

#include <QDirIterator>
#include <QFile>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <ctime>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// The theme's integer tokens whose names start with `prefix`, in the order
// they are declared.
QList<std::pair<QString, int>> tokensNamed(const QString &prefix)
{
    // Names and values come from the meta-object, so a token added to the theme is checked without
    // being listed here.
    TovanaTheme theme;
    QList<std::pair<QString, int>> tokens;
    const QMetaObject *meta = theme.metaObject();
    // Starting at the property offset leaves out what the base classes declare, such as
    // objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        // The type check keeps out properties that share the prefix but do not hold an int, such
        // as a colour or a real.
        if (name.startsWith(prefix) && property.metaType().id() == QMetaType::Int)
            tokens.append({name, property.read(&theme).toInt()});
    }
    return tokens;
}

// Every QML file of the app's modules, read whole.
QStringList qmlSources()
{
    QStringList sources;
    QDirIterator it(QStringLiteral(TOVANA_SOURCE_DIR), {u"*.qml"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is passed over without a word, which is why the type size
        // test checks how many sources came back before it relies on them.
        if (file.open(QIODevice::ReadOnly))
            sources.append(QString::fromUtf8(file.readAll()));
    }
    return sources;
}

// The time is built in the machine's local zone, the one the palette goes by, so the hour cases
// hold wherever the tests run. The date is fixed; only the time of day matters to the callers.
qint64 localMs(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 10), QTime(hour, minute, second)).toMSecsSinceEpoch();
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Spacing and radii step along the 4-pixel grid their names give
    // (`space2_5` is 10); type sizes only grow.
    void scalesAreOrdered_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("onGrid");
        QTest::newRow("spacing") << u"space"_s << true;
        QTest::newRow("radius") << u"radius"_s << true;
        QTest::newRow("type size") << u"fontSize"_s << false;
    }
    void scalesAreOrdered()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, onGrid);
        const auto tokens = tokensNamed(prefix);
        // An empty list would pass the loop below without checking anything, for instance after
        // the tokens were renamed, so a minimum is asked for first.
        QVERIFY(tokens.size() >= 5);
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const auto &[name, value] = tokens[i];
            // The comparison is strict and follows declaration order, so two equal steps fail, and
            // so does a token declared out of place.
            if (i > 0)
                QVERIFY2(value > tokens[i - 1].second, qPrintable(name));
            if (onGrid) {
                // What follows the prefix is the step in units of 4 pixels, with an underscore for
                // the decimal point: `space2_5` gives "2_5", then 2.5, and 2.5 * 4 is 10. A name
                // whose rest is not a number converts to 0 and fails unless its value is 0.
                const double step = name.mid(prefix.size()).replace(u'_', u'.').toDouble();
                QCOMPARE(value, qRound(step * 4));
            }
        }
    }

    // The type scale is the set of sizes the screens draw text in: each step
    // is used, no screen spells a size the scale has as a number, and the
    // text styles' sizes are steps of it.
    void typeSizesAreTheOnesScreensUse()
    {
        const auto tokens = tokensNamed(u"fontSize"_s);
        QSet<int> scale;
        for (const auto &[name, value] : tokens)
            scale.insert(value);
        const QStringList sources = qmlSources();
        QVERIFY(sources.size() > 50);
        const QString all = sources.join(u'\n');
        // A token counts as used once its qualified name appears in the joined text of the
        // sources, so the test needs no QML engine.
        for (const auto &[name, value] : tokens)
            QVERIFY2(all.contains(u"TovanaTheme."_s + name), qPrintable(name + u" is not used"_s));
        // Matches only a bare number up to the end of the line, a semicolon or a closing brace.
        // `pixelSize: 14` is caught, while `pixelSize: 14 * factor` is not, as the star follows
        // the digits. The multiline option lets the dollar sign match at each line's end; without
        // it, only the end of the whole joined text would count.
        static const QRegularExpression literal(uR"(pixelSize\s*:\s*(\d+)\s*($|[;}]))"_s,
                                                QRegularExpression::MultilineOption);
        for (auto it = literal.globalMatch(all); it.hasNext();) {
            // Only a number that the scale already has is an error, since the token should be used
            // in its place. A size outside the scale may stay a literal.
            const int size = it.next().captured(1).toInt();
            QVERIFY2(!scale.contains(size), qPrintable(u"literal font size %1"_s.arg(size)));
        }
        // The styles hold their sizes as reals and the scale holds ints, so each size is rounded
        // before the lookup.
        for (const QString &role : TextStyle::roles())
            QVERIFY2(scale.contains(qRound(TextStyle::forRole(role)->pixelSize)), qPrintable(role));
    }

    // The views take every colour from the theme: no colour code, and no
    // Qt.rgba of numbers (blends of theme colours are fine).
    void viewsSpellNoColourOfTheirOwn()
    {
        // The first half finds a quoted hash with three to eight hex digits. The second finds
        // Qt.rgba whose first argument starts with a digit or a point, so `Qt.rgba(0.1, ...)`
        // fails but `Qt.rgba(c.r, ...)` passes.
        static const QRegularExpression spelled(u"\"#[0-9A-Fa-f]{3,8}\"|Qt\\.rgba\\(\\s*[0-9.]"_s);
        for (const QString &source : qmlSources()) {
            const auto match = spelled.match(source);
            QVERIFY2(!match.hasMatch(), qPrintable(match.captured(0)));
        }
    }

    // The rows sit on both sides of each switch: 06:59:59 is still night and 07:00 is day,
    // 19:59:59 is still day and 20:00 is night.
    void paletteFollowsLocalHour_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("dark");
        QTest::newRow("00:00 night") << 0 << 0 << 0 << true;
        QTest::newRow("06:59:59 night") << 6 << 59 << 59 << true;
        QTest::newRow("07:00 day") << 7 << 0 << 0 << false;
        QTest::newRow("12:30 day") << 12 << 30 << 0 << false;
        QTest::newRow("19:59:59 day") << 19 << 59 << 59 << false;
        QTest::newRow("20:00 night") << 20 << 0 << 0 << true;
        QTest::newRow("23:59 night") << 23 << 59 << 0 << true;
    }
    void paletteFollowsLocalHour()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(bool, dark);
        ManualClockGuard clock;
        // The clock is set before the theme is built, so the theme never sees the real time of
        // day.
        clock->setNow(localMs(hour, minute, second));
        TovanaTheme theme;
        QCOMPARE(theme.isDark(), dark);
        // The tokens are read by property name, the way a QML binding reaches them, so a property
        // that is missing or misspelt fails here too.
        QCOMPARE(theme.property("scaffoldBg").value<QColor>().rgba(), dark ? 0xFF0D0D0DU : 0xFFF5F5F7U);
        QCOMPARE(theme.property("cursorColor").value<QColor>().rgba(), dark ? 0xFFFFFFFFU : 0xFFB8205BU);
        QCOMPARE(theme.property("glowOpacityTopRight").toReal(), dark ? 0.14 : 0.08);
        QCOMPARE(theme.property("glowOpacityBottomLeft").toReal(), dark ? 0.10 : 0.06);
        // The two header colours are one colour in both palettes.
        QCOMPARE(theme.textPrimary(), theme.headerIcon());
    }

    // A colour must be right even when no timer has run since the hour passed, so the value is
    // taken from the clock at the read and not only refreshed by the hourly check.
    void everyReadAsksTheClockAgain()
    {
        ManualClockGuard clock;
        clock->setNow(localMs(19, 59, 59));
        TovanaTheme theme;
        QCOMPARE(theme.textSecondary().rgba(), 0xFF5F6673U);
        clock->setNow(localMs(20, 0)); // moved without any timer running
        QCOMPARE(theme.textSecondary().rgba(), 0xA6FFFFFFU);
    }

    // Bindings read again only when told, so the signal has to come from a timer at the switch
    // itself, and only there: an hourly check that finds the same palette stays quiet.
    void bindingsAreToldWhenTheHourFlipsThePalette()
    {
        ManualClockGuard clock;
        clock->setNow(localMs(6, 30));
        TovanaTheme theme;
        QSignalSpy spy(&theme, &TovanaTheme::paletteChanged);

        // 06:30 plus 29 minutes and 59 seconds is 06:59:59, the last second of night, so nothing
        // may be signalled yet.
        clock->advance(29 * 60'000 + 59'000);
        QCOMPARE(spy.count(), 0);
        clock->advance(1000); // 07:00
        QCOMPARE(spy.count(), 1);
        QVERIFY(!theme.isDark());

        // From 07:00 this passes the checks at 08:00 through 18:00, all within the day, so the
        // count stays at 1.
        clock->advance(12 * 3600'000 - 1000); // 18:59:59, eleven quiet hour checks
        QCOMPARE(spy.count(), 1);
        clock->advance(3600'000 + 1000); // 20:00:00
        QCOMPARE(spy.count(), 2);
        QVERIFY(theme.isDark());
    }

    void scrimIsInvisibleByDay()
    {
        ManualClockGuard clock;
        clock->setNow(localMs(12, 0));
        TovanaTheme theme;
        // By day the scrim is fully transparent, so a scrim built on it shows nothing.
        QCOMPARE(theme.readabilityScrim().alpha(), 0);
        clock->setNow(localMs(22, 0));
        // Night gives black at alpha 0x2E, which is 46, the same alpha that opacity 0.18 rounds to
        // in the rows below.
        QCOMPARE(theme.readabilityScrim().rgba(), 0x2E000000U);
    }

    // Opacity times 255 is rounded to the nearest whole alpha, with exact halves going up: 0.3
    // gives 76.5 and so 77, while 0.04 gives 10.2 and so 10. Values outside 0 to 1 are held to the
    // ends, so 1.5 gives 255 and -0.2 gives 0.
    void opacityRoundsHalfAwayFromZero_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("alpha");
        QTest::newRow("0.3 -> 77 (76.5 rounds up)") << 0.3 << 77;
        QTest::newRow("0.65 -> 166") << 0.65 << 166;
        QTest::newRow("0.5 -> 128 (127.5)") << 0.5 << 128;
        QTest::newRow("0.1 -> 26 (25.5)") << 0.1 << 26;
        QTest::newRow("0.18 -> 46") << 0.18 << 46;
        QTest::newRow("0.04 -> 10") << 0.04 << 10;
        QTest::newRow("0.95 -> 242") << 0.95 << 242;
        QTest::newRow("0 -> 0") << 0.0 << 0;
        QTest::newRow("1 -> 255") << 1.0 << 255;
        QTest::newRow("above 1 clamps") << 1.5 << 255;
        QTest::newRow("below 0 clamps") << -0.2 << 0;
    }
    void opacityRoundsHalfAwayFromZero()
    {
        QFETCH(double, opacity);
        QFETCH(int, alpha);
        QCOMPARE(opacityToAlpha(opacity), alpha);
        // Starting from an opaque colour shows that the alpha is replaced and the red, green and
        // blue are left as they were.
        const auto c = withOpacity(QColor::fromRgba(0xFFB8205B), opacity);
        QCOMPARE(c.alpha(), alpha);
        QCOMPARE(c.rgb() & 0xFFFFFF, 0xB8205BU);
    }

    void shadows()
    {
        // The argument is whether it is dark: night cards have no shadow at all, day cards have
        // two layers.
        QVERIFY(TovanaTheme::cardShadow(true).isEmpty());
        const auto day = TovanaTheme::cardShadow(false);
        // The size is checked before the entries are indexed, as a failed QCOMPARE leaves the
        // function and the lines below are then not reached. The order of the layers matters too:
        // the wider, stronger one comes first.
        QCOMPARE(day.size(), 2);
        QCOMPARE(day[0].color.rgba(), 0x0A000000U);
        QCOMPARE(day[0].offset, QPointF(0, 2));
        QCOMPARE(day[0].blurRadius, 8.0);
        QCOMPARE(day[1].color.rgba(), 0x05000000U);
        QCOMPARE(day[1].offset, QPointF(0, 1));
        QCOMPARE(day[1].blurRadius, 2.0);

        QCOMPARE(TovanaTheme::shadowSm().constFirst().color.rgba(), 0x0D000000U);
        QCOMPARE(TovanaTheme::shadowSm().constFirst().blurRadius, 10.0);
        QCOMPARE(TovanaTheme::shadowMd().constFirst().color.rgba(), 0x14000000U);
        QCOMPARE(TovanaTheme::shadowMd().constFirst().offset, QPointF(0, 4));
        // Created once and shared.
        QCOMPARE(&TovanaTheme::shadowSm(), &TovanaTheme::shadowSm());
    }

    void secondaryKeepsEverythingButTheColour()
    {
        const auto body = TextStyle::forRole(u"body"_s);
        QVERIFY(body);
        // The secondary variant is compared with the body style's own figures, 15 pixels, weight
        // 400 and line height 1.5, so a variant that dropped a field would show here.
        const auto secondary = body->secondary();
        QCOMPARE(secondary.color.rgba(), 0xFF656C79U);
        QCOMPARE(secondary.family, u"Poppins"_s);
        QCOMPARE(secondary.pixelSize, 15.0);
        QCOMPARE(secondary.weight, 400);
        QCOMPARE(secondary.lineHeight, 1.5);
        // An unknown role gives an empty result here, with no fallback; the fallback to body
        // belongs to the theme's own lookup below.
        QVERIFY(!TextStyle::forRole(u"nope"_s));

        // The theme hands the table to QML and falls back to body, with a warning, for unknown roles.
        TovanaTheme theme;
        QCOMPARE(theme.textStyle(u"barTitle"_s).value(u"letterSpacing"_s).toReal(), -0.5);
        // The expected warning must be announced before the call that raises it, and each
        // announcement covers one message. That is why it is repeated before the fontFamily call;
        // QTest also fails the test if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"unknown text style"_s));
        // 15 is the pixel size of body, which shows that the fallback was used.
        QCOMPARE(theme.textStyle(u"headline9"_s).value(u"pixelSize"_s).toReal(), 15.0);
        // fontFamily is a second way to the same table, so both must agree for every role.
        for (const auto &role : TextStyle::roles())
            QCOMPARE(theme.fontFamily(role), theme.textStyle(role).value(u"family"_s).toString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"unknown text style"_s));
        QCOMPARE(theme.fontFamily(u"headline9"_s), fonts::body);
    }

    // The dark-ink roles are read on the light cards and pages: each reaches
    // 4.5:1 on white and on the page's grey.
    void darkTextRolesReadOnLightSurfaces()
    {
        for (const auto &role : TextStyle::roles()) {
            const auto color = TextStyle::forRole(role)->color;
            // A role without a valid colour has none of its own to measure, and white text is not
            // meant for light surfaces, so both are left out.
            if (!color.isValid() || color == QColor(Qt::white))
                continue;
            for (const QColor surface : {QColor(Qt::white), QColor(0xF5, 0xF5, 0xF7)})
                QVERIFY2(contrast::ratio(color, surface) >= 4.5, qPrintable(role + u" "_s + color.name()));
        }
    }

    // The column is the window's width less its side margins, held between 0 and the column's
    // widest. At 390 it is 390 - 32 = 358 for both columns; at 699 the conversation gets 667 while
    // the form stops at 440; at 800 the margins take 48 and leave 752; from 1280 up the
    // conversation stops at 760.
    void sizeClassAndColumnFollowTheWindowWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<TovanaTheme::SizeClass>("sizeClass");
        QTest::addColumn<qreal>("formColumn");
        QTest::addColumn<qreal>("conversationColumn");
        using S = TovanaTheme::SizeClass;
        QTest::newRow("phone") << 390.0 << S::Compact << 358.0 << 358.0;
        QTest::newRow("just under compact") << 699.0 << S::Compact << 440.0 << 667.0;
        QTest::newRow("smallest window") << 800.0 << S::Regular << 440.0 << 752.0;
        QTest::newRow("laptop") << 1280.0 << S::Regular << 440.0 << 760.0;
        QTest::newRow("just under wide") << 1399.0 << S::Regular << 440.0 << 760.0;
        QTest::newRow("full hd") << 1920.0 << S::Wide << 440.0 << 760.0;
        // 20 - 32 would be -12, so the width is held at 0; a negative width must not reach the
        // layout.
        QTest::newRow("no room") << 20.0 << S::Compact << 0.0 << 0.0;
    }
    void sizeClassAndColumnFollowTheWindowWidth()
    {
        QFETCH(qreal, width);
        QFETCH(TovanaTheme::SizeClass, sizeClass);
        QFETCH(qreal, formColumn);
        QFETCH(qreal, conversationColumn);
        QCOMPARE(TovanaTheme::sizeClassFor(width), sizeClass);
        QCOMPARE(TovanaTheme::columnWidthFor(width, TovanaTheme::formColumnWidth()), formColumn);
        QCOMPARE(TovanaTheme::columnWidthFor(width, TovanaTheme::conversationColumnWidth()), conversationColumn);
    }

    void sizeClassIsAnnouncedOnlyWhenItChanges()
    {
        TovanaTheme theme;
        // The first width is set before the spies are attached, so the counts below start from a
        // theme already in the Regular class.
        theme.setWindowWidth(1280);
        QSignalSpy widths(&theme, &TovanaTheme::windowWidthChanged);
        QSignalSpy classes(&theme, &TovanaTheme::sizeClassChanged);
        // 1300 is still Regular, so only the width is announced.
        theme.setWindowWidth(1300);
        QCOMPARE(classes.count(), 0);
        theme.setWindowWidth(1500);
        QCOMPARE(classes.count(), 1);
        QVERIFY(theme.isWide());
        // From Wide straight to Compact is one change of class, not two, although Regular lies
        // between them.
        theme.setWindowWidth(600);
        QCOMPARE(classes.count(), 2);
        QVERIFY(theme.isCompact());
        QCOMPARE(theme.pageGutter(), 16);
        // Each of the three widths set since the spies were attached is announced, while only two
        // of them changed the class.
        QCOMPARE(widths.count(), 3);
    }

    // White text on the magenta sign-in page, under the dialog barrier and a
    // dialog with no blur behind it, must not stand out from its page.
    void unblurredDialogFillHidesThePage()
    {
        const QColor barrier = QColor::fromRgba(0xB3000000);
        const QColor page = QColor::fromRgba(palette::brand);
        // Gives the colour a pixel of the page ends up with once the barrier and then the dialog's
        // fill are drawn over it. The layers go bottom first, so swapping the two would give a
        // different colour.
        const auto seen = [&](QColor behind, bool blurred) {
            return contrast::flatten(behind, {barrier, TovanaTheme::frostedFillFor(blurred)});
        };
        // A ratio of 1 means the text and its page look the same through the dialog; 1.03 leaves
        // only a trace of the text.
        const double ratio = contrast::ratio(seen(Qt::white, false), seen(page, false));
        QVERIFY2(ratio < 1.03, qPrintable(QString::number(ratio)));
        // The blurred fill lets more of the page through, as frosted glass does.
        QVERIFY(TovanaTheme::frostedFillFor(true).alpha() < TovanaTheme::frostedFillFor(false).alpha());
    }

    void timeZoneChangeTakesEffectAtNextRead()
    {
        LocalZoneGuard localZone;
        ManualClockGuard clock;
        // The moment is built in UTC and does not move in this test, so only the change of zone
        // can turn day into night.
        clock->setNow(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
        localZone.set("UTC");
        QVERIFY(!TovanaTheme::isDarkNow());
        localZone.set("Asia/Tokyo"); // 21:00 there
        QVERIFY(TovanaTheme::isDarkNow());
    }

    // A page lays out its rows with one palette: a change of time zone shows
    // at the next hourly look, on every colour at once and with bindings told,
    // never on rows made in between; the clock moves the palette on the read
    // that follows, across 07:00 and 20:00 and back, with no timer run.
    void paletteKeepsItsDayOrNightUntilTheClockLeavesIt()
    {
        LocalZoneGuard localZone;
        const auto utc = [](int hour, int minute, int second = 0) {
            return QDateTime(QDate(2026, 3, 10), QTime(hour, minute, second), Qt::UTC).toMSecsSinceEpoch();
        };
        ManualClockGuard clock;
        localZone.set("UTC");
        clock->setNow(utc(12, 0));
        TovanaTheme theme;
        QSignalSpy spy(&theme, &TovanaTheme::paletteChanged);
        QVERIFY(!theme.isDark());

        localZone.set("Asia/Tokyo"); // 21:00 there
        // It is now 12:59 UTC, 21:59 in Tokyo. The theme still answers with the day palette, since
        // no hourly check has run since the zone changed.
        clock->advance(59 * 60'000);
        QVERIFY(!theme.isDark());
        QCOMPARE(theme.textSecondary().rgba(), 0xFF5F6673U);
        QCOMPARE(spy.count(), 0);
        // At 13:00 UTC, 22:00 in Tokyo, the check takes up the new zone: one signal, and the flag
        // and the colours change together.
        clock->advance(60'000); // the hourly look
        QCOMPARE(spy.count(), 1);
        QVERIFY(theme.isDark());
        QCOMPARE(theme.textSecondary().rgba(), 0xA6FFFFFFU);

        // Tokyo is nine hours ahead of UTC, so 21:59:59 UTC is 06:59:59 there. The steps go
        // backwards as well as forwards, because a clock that is set back must move the palette
        // too.
        const QList<std::pair<qint64, bool>> steps{
            {utc(21, 59, 59), true},  // 06:59:59 in Tokyo
            {utc(22, 0), false},      // 07:00
            {utc(21, 0), true},       // set back
            {utc(10, 59, 59), false}, // 19:59:59
            {utc(11, 0), true},       // 20:00
        };
        for (const auto &[ms, dark] : steps) {
            // Setting the clock runs no timer, so each new palette here comes from the read
            // itself.
            clock->setNow(ms);
            QCOMPARE(theme.isDark(), dark);
            QCOMPARE(theme.scaffoldBg().rgba(), dark ? 0xFF0D0D0DU : 0xFFF5F5F7U);
        }
    }

    // The ratio runs from 1 for two equal colours to 21 for black and white, and the order of the
    // two does not matter: (1 + 0.05) / (0 + 0.05) is 21 whichever is named first.
    void contrastRatio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("same colour") << QColor(0xB8205B) << QColor(0xB8205B) << 1.0;
        QTest::newRow("mid grey on white") << QColor(0x767676) << QColor(Qt::white) << 4.54;
        QTest::newRow("white on accent blue") << QColor(Qt::white) << QColor(0x2BC5FF) << 1.99;
    }
    void contrastRatio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected figures are rounded to two decimals, so they are compared within 0.01 and
        // not exactly.
        QVERIFY2(qAbs(contrast::ratio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrast::ratio(a, b))));
    }

    void translucentLayersBlendInOrder()
    {
        // Half white over black is mid grey; an opaque layer hides all below.
        const auto grey = contrast::flatten(Qt::black, {QColor::fromRgba(0x80FFFFFF)});
        // Alpha 0x80 is 128 of 255, slightly over a half, so the blend is about 128; one step
        // either way is allowed for rounding.
        QVERIFY(qAbs(grey.red() - 128) <= 1 && grey.red() == grey.green() && grey.alpha() == 255);
        // The layers are drawn in list order, so the opaque one at the end covers both the half
        // white and the base.
        QCOMPARE(contrast::flatten(Qt::black, {QColor::fromRgba(0x80FFFFFF), QColor(0x123456)}).rgb(),
                 QColor(0x123456).rgb());
        // A translucent base counts as opaque: the window is the floor.
        QCOMPARE(contrast::flatten(QColor::fromRgba(0x10FF0000), {}).rgb(), QColor(0xFF0000).rgb());
    }

    // Texts a person must read to go on, each against what is drawn behind
    // it (the page, then every layer over it, bottom first), stand at 3:1.
    void readableTextsStandAtThreeToOne_data()
    {
        // The page is the opaque bottom; the layers follow in the order they are drawn, and an
        // empty list means the text stands on the page itself.
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("page");
        QTest::addColumn<QList<QColor>>("layers");
        const QColor white(Qt::white);
        const QColor brand = QColor::fromRgba(palette::brand);
        const QColor shade = TovanaTheme::brandShade();
        const QColor panel = TovanaTheme::brandPanelFill();
        const QColor muted = TovanaTheme::onBrandMuted();
        const QColor danger = QColor::fromRgba(palette::danger);
        const QColor accent = QColor::fromRgba(palette::accentBlue);

        // The brand sign-in screens are lightest at the top, darkest at the bottom.
        QTest::newRow("field error on its chip") << danger << brand << QList<QColor>{TovanaTheme::errorChip()};
        QTest::newRow("error card text") << danger << brand << QList<QColor>{white};
        QTest::newRow("rule met, top") << white << brand << QList<QColor>{panel};
        QTest::newRow("rule unmet, top") << muted << brand << QList<QColor>{panel};
        // At the bottom of the page the shade lies under the panel, so it comes first in the list.
        QTest::newRow("rule unmet, bottom") << muted << brand << QList<QColor>{shade, panel};
        QTest::newRow("step subtitle, top") << muted << brand << QList<QColor>{};
        QTest::newRow("link, top") << accent << brand << QList<QColor>{};
        QTest::newRow("accent button label") << TovanaTheme::accentButtonLabel() << accent << QList<QColor>{};
        QTest::newRow("accent button label, hovered")
            << TovanaTheme::accentButtonLabel() << accent << QList<QColor>{withOpacity(white, 0.08)};
        QTest::newRow("accent button label, pressed")
            << TovanaTheme::accentButtonLabel() << accent << QList<QColor>{withOpacity(white, 0.2)};
        QTest::newRow("tooltip") << white << QColor::fromRgba(palette::toastSurface) << QList<QColor>{};
        // Tab icons are checked in both palettes, each over the header with the tab pill on it;
        // hover and the current tab's indicator add one more layer on top.
        for (const bool dark : {false, true}) {
            const auto when = dark ? " (night)" : " (day)";
            const QList<QColor> pill{TovanaTheme::tabPillFill(dark)};
            QTest::newRow(qPrintable(u"resting tab icon"_s + QLatin1String(when)))
                << TovanaTheme::tabIconIdle(dark) << TovanaTheme::headerBg(dark) << pill;
            QTest::newRow(qPrintable(u"resting tab icon, hovered"_s + QLatin1String(when)))
                << TovanaTheme::tabIconIdle(dark) << TovanaTheme::headerBg(dark)
                << (pill + QList<QColor>{withOpacity(white, 0.08)});
            QTest::newRow(qPrintable(u"current tab icon"_s + QLatin1String(when)))
                << white << TovanaTheme::headerBg(dark) << (pill + QList<QColor>{TovanaTheme::tabIndicatorFill(dark)});
        }
    }
    void readableTextsStandAtThreeToOne()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, page);
        QFETCH(QList<QColor>, layers);
        const auto behind = contrast::flatten(page, layers);
        // A translucent text colour is blended with what lies behind it first, since the ratio has
        // to be that of the colour really seen, not of the token.
        const auto drawn = contrast::over(text, behind);
        const double ratio = contrast::ratio(drawn, behind);
        QVERIFY2(ratio >= 3.0, qPrintable(u"%1 on %2: %3:1"_s.arg(drawn.name(), behind.name()).arg(ratio, 0, 'f', 2)));
    }
};

// Colours and QML read as text need no window system, so a main without a GUI application is
// enough.
QTEST_GUILESS_MAIN(TestTheme)
#include "tst_theme.moc"
