#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovana {

// Small shared helpers. The ones that need a view (the blocking loading
// dialog, dropping the keyboard focus) are requests that the app frame's
// QML listens to.
class CommonFunction : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static CommonFunction &instance();
    static CommonFunction *create(QQmlEngine *, QJSEngine *);

    // Epoch milliseconds, as a double.
    [[nodiscard]] static double getTimeStamp();
    // Local time of day as "hh:mm am" (12-hour clock, lower-cased): 15:07 gives 03:07 pm.
    Q_INVOKABLE static QString formatTimeFromMilliseconds(double epochMs);
    // First character upper-cased, the rest lower-cased; "" stays "".
    Q_INVOKABLE static QString capitalizeFirstLetter(const QString &text);

    static void dismissKeyboard();
    static void showLoadingDialog();
    // Closes the top dialog of the navigator; pair it with showLoadingDialog().
    static void hideLoadingDialog();

Q_SIGNALS:
    void dismissKeyboardRequested();
    void showLoadingDialogRequested();
    void hideLoadingDialogRequested();

private:
    CommonFunction() = default;
};

} // namespace tovana
