#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tovana::test {

// Records every log message for as long as it lives, so a test can check the
// exact log texts and that no line carries a secret.
class LogCapture
{
public:
    LogCapture()
    {
        _previous = qInstallMessageHandler(&LogCapture::handle);
        current() = this;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }

    [[nodiscard]] QStringList lines() const { return _lines; }
    [[nodiscard]] bool anyContains(const QString &text) const
    {
        for (const auto &line : _lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (auto *capture = current())
            capture->_lines.append(message);
    }

    QtMessageHandler _previous = nullptr;
    QStringList _lines;
};

} // namespace tovana::test
