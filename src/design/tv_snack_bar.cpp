#include "tv_snack_bar.h"

#include "app_toast.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/service_parts.h"
#include "tovana_theme.h"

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
                    // News in progress ("Submitting…") shows in the same bar
                    // as its outcome, which then takes its place.
                    info(message);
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

namespace {
AppToast::ToastType toastTypeOf(TvSnackBar::Kind kind)
{
    switch (kind) {
    case TvSnackBar::Kind::Error:
        return AppToast::ToastType::Error;
    case TvSnackBar::Kind::Success:
        return AppToast::ToastType::Success;
    case TvSnackBar::Kind::Warning:
        return AppToast::ToastType::Warning;
    case TvSnackBar::Kind::Info:
        break;
    }
    return AppToast::ToastType::Info;
}
} // namespace

// A snack bar is drawn as a toast of its kind is: one look for every notice.
QColor TvSnackBar::colorOf(Kind kind)
{
    return AppToast::colorOf(toastTypeOf(kind));
}

QColor TvSnackBar::inkOf(Kind)
{
    return TovanaTheme::white();
}

QString TvSnackBar::iconOf(Kind kind)
{
    return AppToast::iconOf(toastTypeOf(kind));
}

} // namespace tovana
