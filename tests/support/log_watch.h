#pragma once

#include <QAtomicInt>
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

namespace tovana::test {

// Counts, while it lives, the messages logged whose text holds `needle`
// (and still lets them through to the log): a test waits on it for what
// the code under test did between two awaits and shows only in its log.
class LogWatch
{
public:
    explicit LogWatch(QString needle)
        : _needle(std::move(needle))
    {
        current() = this;
        _previous = qInstallMessageHandler(&LogWatch::handle);
    }
    ~LogWatch()
    {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    LogWatch(const LogWatch &) = delete;
    LogWatch &operator=(const LogWatch &) = delete;

    [[nodiscard]] int count() const { return _count.loadRelaxed(); }

private:
    static LogWatch *&current()
    {
        static LogWatch *watch = nullptr;
        return watch;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        auto *watch = current();
        if (!watch)
            return;
        if (text.contains(watch->_needle))
            watch->_count.ref();
        if (watch->_previous)
            watch->_previous(type, context, text);
    }

    QString _needle;
    QtMessageHandler _previous = nullptr;
    QAtomicInt _count;
};

} // namespace tovana::test
