/*
 * Passes messages on as signals and keeps none, so a request made while nothing is connected is
 * not shown later.
 */
#include "toast_hub.h"

#include "app_services.h"

namespace tovana {

ToastHub &ToastHub::instance()
{
    return AppServices::current().toastHub();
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
