#pragma once

#include "foundation/app_services.h"
#include "foundation/language_provider.h"

#include <QObject>
#include <QPointer>

namespace tovana::account {

// Hands a settings controller the root its view gives it and keeps the
// controller's one connection to that root's language provider:
// `languageChanged` of `owner` runs whenever the interface language of the
// root now held changes, and the previous root's connection is dropped.
// False when that root is held already (nothing changed).
template<typename Owner>
bool bindLanguageServices(QPointer<AppServices> &held, AppServices *next, QMetaObject::Connection &connection,
                          Owner *owner, void (Owner::*languageChanged)())
{
    if (held == next)
        return false;
    QObject::disconnect(connection);
    held = next;
    if (held)
        connection = QObject::connect(&held->languageProvider(), &LanguageProvider::localeChanged, owner,
                                      languageChanged);
    return true;
}

} // namespace tovana::account
