/*
 * Lets a bench drive navigation through standard input. A notifier wakes the window's thread when
 * input is ready, the handler splits what it reads into lines, and each line acts on the shared
 * navigator before the resulting depth is printed.
 */
#include "page_tour.h"

#include "foundation/env_config.h"
#include "shell/app_navigator.h"

#include <QQuickWindow>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tovana {

void acceptPageTour(QQuickWindow *window)
{
    if (!window || !EnvConfig::isDeveloperBuild() || qEnvironmentVariableIsEmpty("TOVANA_BENCH_PAGE_TOUR"))
        return;
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notifier] {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        // Zero means end of input and a negative value an error. A descriptor at its end stays
        // readable, so an enabled notifier would keep firing.
        if (got <= 0) {
            notifier->setEnabled(false);
            return;
        }
        QTextStream out(stdout);
        const auto lines = QString::fromUtf8(buffer, got).split(u'\n', Qt::SkipEmptyParts);
        for (const auto &line : lines) {
            const QString command = line.trimmed();
            auto &navigator = AppNavigator::instance();
            if (command == "pages"_L1) {
                const auto table = window->property("pageComponents").toMap();
                out << "PAGES " << table.keys().join(u' ') << Qt::endl;
            } else if (command.startsWith("push "_L1)) {
                // Drops the five characters of "push ", so "push Home" opens "Home".
                navigator.push(command.mid(5));
            } else if (command == "pop"_L1) {
                navigator.pop();
            } else if (command == "home"_L1) {
                navigator.popUntilFirst();
            }
            // Unknown commands are answered too, with the depth unchanged. Qt::endl flushes, so a
            // reader on a pipe gets the answer at once.
            out << "TOUR " << command << ' ' << navigator.depth() << Qt::endl;
        }
    });
}

} // namespace tovana
