#pragma once

class QNetworkAccessManager;
class QObject;

namespace tovana {

// Which redirects a network manager follows. Qt on its own follows any
// same-scheme redirect to another host, re-sending the request's headers (a
// bearer token, the device id) and, for 307 and 308, its body.
enum class RedirectRule {
    // Follow only redirects that stay on the request's scheme, host and
    // port; one elsewhere fails the request before anything is sent there.
    SameOrigin,
    // Follow none: the 3xx answer itself is the reply. For services that
    // never redirect, where any redirect is a fault or an attack.
    None,
};

// Every QNetworkAccessManager of the app is made here, so none is left
// with Qt's default policy.
[[nodiscard]] QNetworkAccessManager *createNetworkManager(RedirectRule rule, QObject *parent = nullptr);
void applyRedirectRule(QNetworkAccessManager &manager, RedirectRule rule);

} // namespace tovana
