#include "tv_snack_bar.h"

#include "app_toast.h"
#include "contrast.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/service_parts.h"

#include <QJSEngine>

using namespace Qt::StringLiterals;

namespace tovana {

TvSnackBar::TvSnackBar(QObject *parent)
    : QObject(parent)
{
    connect(&ToastHub::instance(), &ToastHub::snackBarRequested, this,
            [this](const QString &message, ToastHub::Type type) {
                switch (type) {
                case ToastHub::Type::Error:
                    error(message);
                    break;
                case ToastHub::Type::Success:
                    success(message);
                    break;
                case ToastHub::Type::Warning:
                    warning(message);
                    break;
                case ToastHub::Type::Info:
                    // Snack bars have no information kind; such news goes out as a toast.
                    AppToast::instance().info(message);
                    break;
                }
            });
}

TvSnackBar &TvSnackBar::instance()
{
    return ServiceParts::current().get<TvSnackBar>([] { return std::make_unique<TvSnackBar>(nullptr); });
}

TvSnackBar *TvSnackBar::create(QQmlEngine *, QJSEngine *)
{
    auto *bar = &instance();
    QJSEngine::setObjectOwnership(bar, QJSEngine::CppOwnership);
    return bar;
}

void TvSnackBar::show(const QString &message, Kind kind)
{
    hideCurrent();
    _showing = true;
    _serial += 1;
    _message = message;
    _kind = kind;
    const int serial = _serial;
    _timer = Clock::instance().singleShot(durationMs, this, [this, serial] {
        _timer = nullptr;
        if (_showing && _serial == serial)
            hideCurrent();
    });
    Q_EMIT currentChanged();
}

void TvSnackBar::hideCurrent()
{
    if (_timer) {
        _timer->stop();
        _timer->deleteLater();
        _timer = nullptr;
    }
    if (!_showing)
        return;
    _showing = false;
    Q_EMIT hidden(_serial);
    Q_EMIT currentChanged();
}

QColor TvSnackBar::colorOf(Kind kind)
{
    switch (kind) {
    case Kind::Error:
        return QColor::fromRgba(0xFFEF4444);
    case Kind::Success:
        return QColor::fromRgba(0xFF10B981);
    case Kind::Warning:
        break;
    }
    return QColor::fromRgba(0xFFF59E0B);
}

QColor TvSnackBar::inkOf(Kind kind)
{
    const QColor white(Qt::white);
    const auto bar = colorOf(kind);
    return contrast::ratio(white, bar) >= 4.5 ? white : QColor::fromRgba(0xFF111827);
}

QString TvSnackBar::iconOf(Kind kind)
{
    switch (kind) {
    case Kind::Error:
        return u"error_outline"_s;
    case Kind::Success:
        return u"check_circle_outline"_s;
    case Kind::Warning:
        break;
    }
    return u"warning_outline"_s;
}

} // namespace tovana
