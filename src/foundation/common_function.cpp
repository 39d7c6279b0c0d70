/*
 * Gathers time and text helpers with a few view requests. The helpers are static and compute
 * directly, while the view requests emit signals on the shared instance, which QML also receives
 * through create().
 */
#include "common_function.h"

#include "json_read.h"
#include "platform/clock.h"
#include "platform/service_parts.h"

#include <QDateTime>
#include <QLocale>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace tovana {

CommonFunction &CommonFunction::instance()
{
    // Plain new is used because the constructor is private and std::make_unique could not reach
    // it.
    return ServiceParts::current().get<CommonFunction>(
        [] { return std::unique_ptr<CommonFunction>(new CommonFunction()); });
}

CommonFunction *CommonFunction::create(QQmlEngine *, QJSEngine *)
{
    auto *helper = &instance();
    // Keeps the QML engine from deleting an object that ServiceParts owns.
    QJSEngine::setObjectOwnership(helper, QJSEngine::CppOwnership);
    return helper;
}

double CommonFunction::getTimeStamp()
{
    return double(Clock::instance().nowMs());
}

QString CommonFunction::formatTimeFromMilliseconds(double epochMs)
{
    // A value that does not convert to a 64-bit integer gives an empty string.
    const auto ms = JsonRead::checkedInteger<qint64>(epochMs);
    if (!ms)
        return {};
    const auto local = QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
    const auto time = local.time();
    // Midnight and noon both leave 0 here and become 12, so 00:05 reads "12:05 am".
    int hour = time.hour() % 12;
    if (hour == 0)
        hour = 12;
    // The day-period marker follows the formatting locale; the digits stay Latin.
    const QLocale locale;
    const auto marker = time.hour() < 12 ? locale.amText() : locale.pmText();
    return u"%1:%2 %3"_s.arg(hour, 2, 10, QChar(u'0')).arg(time.minute(), 2, 10, QChar(u'0')).arg(marker).toLower();
}

QString CommonFunction::capitalizeFirstLetter(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A character outside the basic plane takes two UTF-16 units; cutting after one would split
    // it.
    const auto first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first).toLower();
}

void CommonFunction::dismissKeyboard()
{
    Q_EMIT instance().dismissKeyboardRequested();
}

void CommonFunction::showLoadingDialog()
{
    Q_EMIT instance().showLoadingDialogRequested();
}

void CommonFunction::hideLoadingDialog()
{
    Q_EMIT instance().hideLoadingDialogRequested();
}

} // namespace tovana
