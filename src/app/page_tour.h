#pragma once

class QQuickWindow;

namespace tovana {

// In a developer build with TOVANA_BENCH_PAGE_TOUR set, the idle-cost bench
// walks the app's pages through the standard input, one command a line:
// "pages" prints "PAGES" and every page the route table knows (so a page
// added later is visited too), "push NAME" opens one (without arguments, as
// an empty or refused page shows), "pop" closes the top one, "home" every
// one above the first. Each command
// is answered with "TOUR <command> <route depth>".
void acceptPageTour(QQuickWindow *window);

} // namespace tovana
