/*
 * Sets the redirect policy of network managers, either on an existing one or on a new one before
 * its caller can send a request.
 */
#include "network_manager.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace tovana {

void applyRedirectRule(QNetworkAccessManager &manager, RedirectRule rule)
{
    switch (rule) {
    case RedirectRule::SameOrigin:
        manager.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        break;
    case RedirectRule::None:
        manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        break;
    }
}

QNetworkAccessManager *createNetworkManager(RedirectRule rule, QObject *parent)
{
    // The parent, when given, deletes the manager; with nullptr the caller owns it.
    auto *manager = new QNetworkAccessManager(parent);
    applyRedirectRule(*manager, rule);
    return manager;
}

} // namespace tovana
