/*
 * Raises toasts and takes them away again when their time is up. Requests come from QML through
 * show() and its shorthands or from C++ through ToastHub, whose signal the constructor turns into
 * the same show() call. Each toast gets an id, goes into the model and starts its own single-shot
 * timer, so toasts expire independently of one another.
 */
#include "app_toast.h"

#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/service_parts.h"
#include "tovana_theme.h"

#include <QJSEngine>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Translates the hub's own enum by name, not by number, so the two may order their values
// differently. Info shares the final return with any value outside the list.
AppToast::ToastType fromHub(ToastHub::Type type)
{
    switch (type) {
    case ToastHub::Type::Success:
        return AppToast::ToastType::Success;
    case ToastHub::Type::Warning:
        return AppToast::ToastType::Warning;
    case ToastHub::Type::Error:
        return AppToast::ToastType::Error;
    case ToastHub::Type::Info:
        break;
    }
    return AppToast::ToastType::Info;
}

AppToast::ToastPosition fromHub(ToastHub::Position position)
{
    switch (position) {
    case ToastHub::Position::Top:
        return AppToast::ToastPosition::Top;
    case ToastHub::Position::Center:
        return AppToast::ToastPosition::Center;
    case ToastHub::Position::Bottom:
        break;
    }
    return AppToast::ToastPosition::Bottom;
}

} // namespace

AppToast::AppToast(QObject *parent)
    : QObject(parent)
    , _model(this)
{
    connect(&ToastHub::instance(), &ToastHub::toastRequested, this,
            [this](const QString &message, ToastHub::Type type, ToastHub::Position position) {
                show(message, fromHub(type), fromHub(position));
            });
}

AppToast &AppToast::instance()
{
    return ServiceParts::current().get<AppToast>([] { return std::make_unique<AppToast>(nullptr); });
}

AppToast *AppToast::create(QQmlEngine *, QJSEngine *)
{
    auto *toast = &instance();
    // The instance belongs to ServiceParts; without this the QML engine could take ownership of
    // the object and delete it.
    QJSEngine::setObjectOwnership(toast, QJSEngine::CppOwnership);
    return toast;
}

int AppToast::show(const QString &message, ToastType type, ToastPosition position)
{
    // The id is taken before the append because the timer needs it to find this toast later,
    // whatever has been added or removed by then.
    const int id = _nextId++;
    _model.append({id, message, int(type), int(position)});
    // The toast may already be gone (cleared with its window): then the
    // timer has nothing to do.
    Clock::instance().singleShot(lifetimeOf(message), this, [this, id] { _model.removeId(id); });
    return id;
}

// Example: 100 characters are 60 past the first 40, giving 3000 + 60 * 60 = 6600 ms. The cap takes
// over from 157 characters, where the sum would be 10020 ms. Length is counted in UTF-16 units, so
// many emoji count as two.
qint64 AppToast::lifetimeOf(const QString &message)
{
    constexpr qsizetype kReadAtOnce = 40;
    constexpr qint64 kPerCharacterMs = 60;
    const qint64 extra = qMax<qsizetype>(0, message.size() - kReadAtOnce) * kPerCharacterMs;
    return qMin(lifetimeMs + extra, longestLifetimeMs);
}

// Gives the palette colour as an opaque or translucent QColor, keeping the alpha stored in the
// constant, which a plain QColor(rgb) would ignore.
QColor AppToast::colorOf(ToastType type)
{
    switch (type) {
    case ToastType::Success:
        return QColor::fromRgba(palette::noticeSuccess);
    case ToastType::Error:
        return QColor::fromRgba(palette::noticeDanger);
    case ToastType::Warning:
        return QColor::fromRgba(palette::warning);
    case ToastType::Info:
        break;
    }
    return QColor::fromRgba(palette::accentBlue);
}

QString AppToast::iconOf(ToastType type)
{
    switch (type) {
    case ToastType::Success:
        return u"check_circle"_s;
    case ToastType::Error:
        return u"error_circle"_s;
    case ToastType::Warning:
        return u"warning"_s;
    case ToastType::Info:
        break;
    }
    return u"info_circle"_s;
}

} // namespace tovana
