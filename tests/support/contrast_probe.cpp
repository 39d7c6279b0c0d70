#include "contrast_probe.h"

#include "design/contrast.h"

#include <QImage>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::StringLiterals;

namespace tovana::test {

namespace {

bool isTextItem(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

void collectTexts(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (isTextItem(item))
        out.append(item);
    for (auto *child : item->childItems())
        collectTexts(child, out);
}

// The items of the modal popups open in the window.
void collectPopups(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (item->inherits("QQuickPopupItem")) {
        if (item->isVisible() && item->parent() && item->parent()->property("modal").toBool())
            out.append(item);
        return;
    }
    for (auto *child : item->childItems())
        collectPopups(child, out);
}

qreal effectiveOpacity(const QQuickItem *item)
{
    qreal opacity = 1;
    for (auto *at = item; at; at = at->parentItem())
        opacity *= at->opacity();
    return opacity;
}

// The part of the text's laid-out area that is on screen, in scene pixels.
QRectF visibleArea(QQuickItem *item, const QRectF &windowRect)
{
    auto area = item->mapRectToScene(item->boundingRect()).intersected(windowRect);
    for (auto *at = item->parentItem(); at && !area.isEmpty(); at = at->parentItem()) {
        if (at->clip())
            area = area.intersected(at->mapRectToScene(at->clipRect()));
    }
    return area;
}

// An endless animation never settles; only finite ones are waited for.
bool finiteAnimationRunning(const QObject *o)
{
    if (o->inherits("QQuickTransition"))
        return o->property("running").toBool();
    return o->inherits("QQuickAbstractAnimation") && o->property("running").toBool()
           && o->property("loops").toInt() > 0;
}

bool animationsRunning(QQuickWindow *window)
{
    const auto objects = window->findChildren<QObject *>();
    return std::any_of(objects.cbegin(), objects.cend(), finiteAnimationRunning);
}

// The animations declared in `item` itself. Those of a list's rows are not
// among the window's objects (a delegate has no object parent), so an item
// looks at its own.
bool ownAnimationsAtRest(const QQuickItem *item)
{
    const auto children = item->children();
    return std::none_of(children.cbegin(), children.cend(), finiteAnimationRunning);
}

// Whether a Behavior has carried its property to the value it was given
// last; one never given a value has nothing to carry.
bool behaviorAtRest(const QObject *behavior)
{
    const auto target = behavior->property("targetValue");
    const auto property = behavior->property("targetProperty").value<QQmlProperty>();
    if (!target.isValid() || !property.isValid())
        return true;
    const auto now = property.read();
    bool nowIsNumber = false;
    bool targetIsNumber = false;
    const double a = now.toDouble(&nowIsNumber);
    const double b = target.toDouble(&targetIsNumber);
    if (nowIsNumber && targetIsNumber)
        return std::abs(a - b) < 1e-6;
    return now == target;
}

// The Behaviors and animations declared in `item` itself.
bool ownBehaviorsAtRest(const QQuickItem *item)
{
    const auto children = item->children();
    return ownAnimationsAtRest(item) && std::all_of(children.cbegin(), children.cend(), [](const QObject *o) {
               return !o->inherits("QQuickBehavior") || behaviorAtRest(o);
           });
}

// Those of `item` and of every item in it, through the visual tree (a
// Repeater's delegates have no object parent).
bool behaviorsAtRest(const QQuickItem *item)
{
    if (!ownBehaviorsAtRest(item))
        return false;
    const auto children = item->childItems();
    return std::all_of(children.cbegin(), children.cend(), [](const QQuickItem *c) { return behaviorsAtRest(c); });
}

} // namespace

bool waitForAnimationsToSettle(QQuickWindow *window, int timeoutMs)
{
    return QTest::qWaitFor([window] { return !animationsRunning(window); }, timeoutMs);
}

bool waitForItemToSettle(QQuickItem *item, int timeoutMs)
{
    return QTest::qWaitFor(
        [item] {
            auto *window = item->window();
            if (!window || animationsRunning(window) || QQuickTest::qIsPolishScheduled(window)
                || !behaviorsAtRest(item))
                return false;
            for (auto *at = item->parentItem(); at; at = at->parentItem()) {
                if (!ownBehaviorsAtRest(at))
                    return false;
            }
            return true;
        },
        timeoutMs);
}

QStringList lowContrastTexts(QQuickWindow *window, double minimum)
{
    QList<QQuickItem *> texts;
    collectTexts(window->contentItem(), texts);
    // Under an open modal popup the page is set back behind a dim and is
    // not to be read: then only the popups' texts count.
    QList<QQuickItem *> popups;
    collectPopups(window->contentItem(), popups);
    QList<QQuickItem *> measured = texts;
    if (!popups.isEmpty()) {
        measured.clear();
        for (auto *popup : std::as_const(popups))
            collectTexts(popup, measured);
    }

    struct Probe
    {
        QQuickItem *item;
        QString text;
        QColor ink;
        QRectF area;
    };
    const QRectF windowRect(0, 0, window->width(), window->height());
    QList<Probe> probes;
    for (auto *item : std::as_const(measured)) {
        const auto text = item->property("text").toString().trimmed();
        if (!item->isVisible() || !item->isEnabled() || text.isEmpty())
            continue;
        auto ink = item->property("color").value<QColor>();
        ink.setAlphaF(float(ink.alphaF() * effectiveOpacity(item)));
        const auto area = visibleArea(item, windowRect);
        if (ink.alphaF() < 0.02f || area.width() < 2 || area.height() < 2)
            continue;
        probes.append({item, text, ink, area});
    }

    // What lies under the texts: the window with all of them hidden.
    for (auto *item : std::as_const(texts))
        item->setOpacity(0);
    const QImage under = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    const qreal scale = under.width() / std::max<qreal>(1, window->width());

    QStringList low;
    for (const auto &probe : std::as_const(probes)) {
        const QRect pixels =
            QRectF(probe.area.topLeft() * scale, probe.area.size() * scale).toAlignedRect().intersected(under.rect());
        QList<double> ratios;
        QList<QRgb> colours;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor pixel = QColor::fromRgb(under.pixel(x, y));
                ratios.append(contrast::ratio(contrast::over(probe.ink, pixel), pixel));
                colours.append(pixel.rgb());
            }
        }
        if (ratios.isEmpty())
            continue;
        auto order = QList<int>(ratios.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return ratios[a] < ratios[b]; });
        const int median = order[order.size() / 2];
        if (ratios[median] >= minimum)
            continue;
        low << u"\"%1\" (%2) %3 at %4 on %5: %6:1"_s.arg(
            probe.text.left(40),
            probe.item->objectName().isEmpty() ? QString::fromLatin1(probe.item->metaObject()->className())
                                               : probe.item->objectName(),
            probe.ink.name(QColor::HexRgb), QString::number(probe.ink.alphaF(), 'f', 2), QColor(colours[median]).name(),
            QString::number(ratios[median], 'f', 2));
    }
    return low;
}

} // namespace tovana::test
