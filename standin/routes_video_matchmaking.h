#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovana::standin {

// The matchmaking queue with a small matching engine: two people searching
// with compatible filters are paired into a new room; someone who searches
// alone for a few seconds is paired with a scripted partner who accepts at
// once. Tests script per-user answers (status sequences, match answers,
// previews) ahead of the engine.
class VideoMatchmakingArea : public RouteArea
{
public:
    struct Searcher
    {
        QString userId;
        QString queueSessionId;
        QJsonObject filters; // the join body
        qint64 joinedAtMs = 0;
        // Shown once with the next status after a partner skipped the match.
        bool partnerDeclined = false;
    };
    struct Match
    {
        QString roomId;
        QStringList userIds;
        QHash<QString, QString> responses; // user id -> "accept" / "decline"
        QHash<QString, QString> queueSessionIds;
        bool groupMode = false;
        // A party's group: its members are not in the queue, and a decline
        // fails the match for all of them instead of sending them searching.
        bool forParty = false;
    };
    struct Scripted
    {
        int status = 200;
        QJsonObject body;
    };

    // The partner of a lone searcher.
    static inline const QString kScriptedPartnerId = QStringLiteral("3d5e7f90-1a2b-4c3d-8e9f-a0b1c2d3e4f5");
    static inline const QString kScriptedPartnerName = QStringLiteral("Sam");

    explicit VideoMatchmakingArea(StandinBackend &backend);

    // How long someone searches alone before the scripted partner comes;
    // a negative value turns the scripted partner off.
    qint64 scriptedPartnerAfterMs = 5000;
    // A search that finds no one in this time ends with "TIMEOUT".
    qint64 searchTimeoutMs = 5 * 60 * 1000;
    int dailyPeeps = 3;

    // People whose joins are refused: one-to-one matching is not offered to
    // them, or they may not match at all.
    QSet<QString> soloUnavailable;
    QSet<QString> restricted;

    // Answers given before the engine's own, one per request, in order.
    void scriptStatus(const QString &userId, const QJsonObject &status, int httpStatus = 200);
    void scriptRespond(const QString &userId, int httpStatus, const QJsonObject &body);
    void scriptPreview(const QString &userId, int httpStatus, const QJsonObject &body);
    void scriptPeep(const QString &userId, int httpStatus, const QJsonObject &body);

    // Pairs whoever can be paired now.
    void runMatching();

    QHash<QString, Searcher> queue; // by user id
    QHash<QString, Match> matches;  // by room id
    // Party matches someone declined, by room id: whoever answers later is
    // told "match_failed", and the party returns to its lobby.
    QHash<QString, Match> failedPartyMatches;
    QHash<QString, QString> reasonByUser; // why someone last left the queue
    QSet<QString> timedOut;               // shown "TIMEOUT" on the next status
    QHash<QString, int> peepsUsed;
    QList<QJsonObject> joinBodies;  // each with the caller's "user_id"
    QList<QJsonObject> leaveBodies; // likewise

private:
    Response join(const Request &request);
    Response status(const Request &request);
    Response leave(const Request &request);
    Response respond(const Request &request);
    Response preview(const Request &request);
    Response peep(const Request &request);

    [[nodiscard]] QJsonObject statusFor(const QString &userId);
    [[nodiscard]] QJsonObject searchingStatus(const Searcher &searcher) const;
    [[nodiscard]] QJsonObject matchedStatus(const Match &match, const QString &userId) const;
    [[nodiscard]] bool compatible(const Searcher &a, const Searcher &b) const;
    void pair(const QStringList &userIds, bool groupMode);
    // The person's match through the queue (a party's match is not one).
    Match *matchOf(const QString &userId);
    void dissolve(const QString &roomId, const QString &decliningUser);
    [[nodiscard]] QJsonObject person(const QString &userId) const;
    std::optional<Scripted> takeScript(QHash<QString, QList<Scripted>> &scripts, const QString &userId);

    StandinBackend &_backend;
    QHash<QString, QList<Scripted>> _statusScripts;
    QHash<QString, QList<Scripted>> _respondScripts;
    QHash<QString, QList<Scripted>> _previewScripts;
    QHash<QString, QList<Scripted>> _peepScripts;
};

} // namespace tovana::standin
