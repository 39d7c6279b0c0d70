#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tovana {

class ClockTimer;

// One floating snack bar at a time: a new one hides the one showing and
// takes its place for three seconds (so an outcome replaces its "…ing"
// news). SnackBarView.qml draws it as a toast is drawn.
class TvSnackBar : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(tovana::TvSnackBar::Kind kind READ kind NOTIFY currentChanged)
    Q_PROPERTY(QColor color READ color NOTIFY currentChanged)
    Q_PROPERTY(QColor ink READ ink NOTIFY currentChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY currentChanged)
    // Room a screen keeps free at the window's bottom and its lower corners
    // (its own controls): the bar floats clear of it.
    Q_PROPERTY(qreal bottomInset READ bottomInset WRITE setBottomInset NOTIFY bottomInsetChanged)
public:
    enum class Kind { Error, Success, Warning, Info };
    Q_ENUM(Kind)

    static constexpr qint64 durationMs = 3000;

    // Listens to ToastHub for snack bars raised from C++.
    // No default argument: QML must reach the process-wide one through create().
    explicit TvSnackBar(QObject *parent);

    static TvSnackBar &instance();
    static TvSnackBar *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void error(const QString &message) { show(message, Kind::Error); }
    Q_INVOKABLE void success(const QString &message) { show(message, Kind::Success); }
    Q_INVOKABLE void warning(const QString &message) { show(message, Kind::Warning); }
    Q_INVOKABLE void info(const QString &message) { show(message, Kind::Info); }
    Q_INVOKABLE void show(const QString &message, tovana::TvSnackBar::Kind kind);
    Q_INVOKABLE void hideCurrent();

    [[nodiscard]] bool showing() const { return _showing; }
    [[nodiscard]] int serial() const { return _serial; }
    [[nodiscard]] QString message() const { return _message; }
    [[nodiscard]] Kind kind() const { return _kind; }
    [[nodiscard]] QColor color() const { return colorOf(_kind); }
    [[nodiscard]] QColor ink() const { return inkOf(_kind); }
    [[nodiscard]] QString icon() const { return iconOf(_kind); }
    [[nodiscard]] qreal bottomInset() const { return _bottomInset; }
    void setBottomInset(qreal inset)
    {
        if (qFuzzyCompare(_bottomInset + 1, inset + 1))
            return;
        _bottomInset = inset;
        Q_EMIT bottomInsetChanged();
    }

    // The kind's colour (its icon badge), as a toast of that kind has it.
    [[nodiscard]] static QColor colorOf(Kind kind);
    // The message's colour: white, on the dark card every notice is drawn on.
    [[nodiscard]] static QColor inkOf(Kind kind);
    [[nodiscard]] static QString iconOf(Kind kind);

Q_SIGNALS:
    void currentChanged();
    // The snack bar with this serial left the screen (replaced or timed out).
    void hidden(int serial);
    void bottomInsetChanged();

private:
    bool _showing = false;
    int _serial = 0;
    QString _message;
    Kind _kind = Kind::Error;
    qreal _bottomInset = 0;
    ClockTimer *_timer = nullptr;
};

} // namespace tovana
