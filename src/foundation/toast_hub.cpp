#include "toast_hub.h"

namespace tovana {

ToastHub &ToastHub::instance()
{
    static ToastHub hub;
    return hub;
}

void ToastHub::showToast(const QString &message, Type type, Position position)
{
    Q_EMIT toastRequested(message, type, position);
}

void ToastHub::showSnackBar(const QString &message, Type type)
{
    Q_EMIT snackBarRequested(message, type);
}

} // namespace tovana
