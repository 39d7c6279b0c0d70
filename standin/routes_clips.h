#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace tovana::standin {

// Highlight clips: the feed (pages of the asked size behind an opaque
// cursor), a room's clips for its participants, and what people do with a
// clip (impressions, views, likes, not interested, hidden creators, consent,
// the export address).
class ClipsArea : public RouteArea
{
public:
    struct Clip
    {
        QJsonObject record; // the clip as the backend sends it, without the caller's view
        QSet<QString> likedBy;
        QHash<QString, bool> consent; // participant -> approved
    };

    explicit ClipsArea(StandinBackend &backend);

    // Adds a clip of a room between two people; returns its id.
    QString addClip(const QString &roomId, const QString &creatorUserId, const QString &partnerUserId,
                    const QString &caption, const QString &renderStatus = QStringLiteral("completed"));

    QList<QString> order;                         // clip ids, newest first
    QHash<QString, Clip> clips;                   // by clip id
    QList<QJsonObject> impressions;               // accepted bodies with "clip_id" and "user_id"
    QList<QJsonObject> views;                     // likewise
    QHash<QString, QSet<QString>> notInterested;  // user -> clip ids
    QHash<QString, QSet<QString>> hiddenCreators; // user -> creator ids

private:
    [[nodiscard]] QJsonObject clipFor(const Clip &clip, const QString &userId) const;
    [[nodiscard]] static bool isParticipant(const Clip &clip, const QString &userId);

    StandinBackend &_backend;
};

} // namespace tovana::standin
