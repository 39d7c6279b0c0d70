/*
 * Converts the sign-in steps to their names and back, with authModeName as the single table for
 * both directions.
 */
#include "auth_mode.h"

using namespace Qt::StringLiterals;

namespace tovana {

QString authModeName(AuthMode mode)
{
    switch (mode) {
    case AuthMode::initial:
        return u"initial"_s;
    case AuthMode::email:
        return u"email"_s;
    case AuthMode::password:
        return u"password"_s;
    case AuthMode::signup:
        return u"signup"_s;
    }
    return u"initial"_s;
}

QString authModeText(AuthMode mode)
{
    return u"AuthMode."_s + authModeName(mode);
}

std::optional<AuthMode> authModeFromName(const QString &name)
{
    // The match is exact, so "Email" gives nullopt. A new mode has to be added to this list too,
    // or its name will not be recognised.
    for (const auto mode : {AuthMode::initial, AuthMode::email, AuthMode::password, AuthMode::signup}) {
        if (authModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

} // namespace tovana
