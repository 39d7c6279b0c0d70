#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

class LinkSource;

// Receives the links that open the app or reach it while it runs: party
// join links ("join" and a share code on the web-app or site host) and
// referral links (a "ref" or "invite" code on the site host). The launch
// link waits until the splash screen asks for it, so the post-sign-in gate
// decides the first screen.
class DeepLinkService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kDuplicateWindowMs = 3000;
    static constexpr qsizetype kMaxShareCodeLength = 32;
    static constexpr qsizetype kMaxReferralCodeLength = 64;
    // What a party link that leads nowhere says.
    static inline const QString kInvalidPartyLink = QStringLiteral(
        "This party link isn't valid. Ask the person who sent it for a new one.");
    static inline const QString kUnknownPartyLink = QStringLiteral(
        "Couldn't open this party link: the party wasn't found, or the service can't be reached.");

    static DeepLinkService &instance();
    // A fresh, stopped service (tests).
    static void resetForTesting();

    void init();
    QCoro::Task<bool> processPendingInitialLink();
    void dispose();

    [[nodiscard]] bool isStarted() const { return _started; }
    [[nodiscard]] std::optional<QUrl> pendingInitialLink() const { return _pendingInitialLink; }

    // A share code the app accepts: letters, digits, "-" and "_", at most 32.
    [[nodiscard]] static bool isValidShareCode(const QString &code);
    // Only the app's own scheme and https count.
    [[nodiscard]] static bool isAcceptedScheme(const QString &scheme);
    [[nodiscard]] static QString webAppHost();
    [[nodiscard]] static QString siteHost();

    // Handles one link; the returned task ends when its party-join handling has.
    QCoro::Task<> handleDeepLinkUri(QUrl uri);

Q_SIGNALS:
    // The launch-link query has finished, with or without a link.
    void initialLinkCaptured();

private:
    DeepLinkService() = default;

    QCoro::Task<> _captureInitialLink();
    QCoro::Task<> _handlePartyJoinLink(QString shareCode);
    bool _isDuplicate(const QUrl &uri);
    QCoro::Task<> _clearPendingParty();

    bool _started = false;
    QMetaObject::Connection _linkSubscription;
    QMetaObject::Connection _errorSubscription;
    bool _initialLinkSignalCreated = false;
    bool _initialLinkCaptured = false;
    std::optional<QUrl> _pendingInitialLink;
    QString _lastLinkKey;
    std::optional<qint64> _lastLinkTime;
    bool _handlingInitialLink = false;
};

} // namespace tovana
