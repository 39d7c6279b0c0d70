#pragma once

#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace tovana::test {

// Waits until no finite animation in the window runs any more (entries,
// fades), so that what is measured is the screen at rest. False on time-out.
bool waitForAnimationsToSettle(QQuickWindow *window, int timeoutMs = 5000);

// Waits until `item` rests where it is drawn: no finite animation runs in
// its window, nor in the item, what lies in it or the items it lies in (a
// list row's entrance is not among the window's objects), no item there waits
// to be laid out, and no Behavior of those items still carries its property
// towards the value it was given last. A Behavior's animation never says it
// runs, so the wait above does not see it. False on time-out.
bool waitForItemToSettle(QQuickItem *item, int timeoutMs = 5000);

// Every text in view in `window` (texts, fields, editors; enabled and drawn
// at all) that reads below `minimum` against what lies under it, described
// for a failure message. What lies under a text is taken from the window
// rendered with every text hidden: each pixel of the text's laid-out area is
// compared with the text's colour at the opacity it is drawn with, and the
// median of those ratios is the text's contrast, so that a stray border or
// icon edge in the area neither hides nor raises a fault.
QStringList lowContrastTexts(QQuickWindow *window, double minimum = 4.5);

} // namespace tovana::test
