#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tovana::standin {

// Highlight clips: the feed (pages of the asked size behind an opaque
// cursor), a room's clips for its participants, and what people do with a
// clip (impressions, views, likes, not interested, hidden creators, consent,
// the export address), and the clips' video files at "/media/clips/<id>.mp4"
// (test patterns kept with the stand-in). A clip that is not public is its
// two people's alone: others neither act on it nor fetch its video.
class ClipsArea : public RouteArea
{
public:
    struct Clip
    {
        QJsonObject record; // the clip as the backend sends it, without the caller's view
        QSet<QString> likedBy;
        QHash<QString, bool> consent; // participant -> approved
        QString mediaFile;            // the video served at its "/media/clips/" address
        // Part of the video's address as the clip's people get it: the
        // video of a clip that is not public is served only with it.
        QString mediaKey;
        // A clip still rendering turns "completed" this long after its room's
        // clips were first asked for (0: it stays as it is).
        qint64 renderDelayMs = 0;
        std::optional<qint64> firstAskedAtMs;
    };

    explicit ClipsArea(StandinBackend &backend);

    // Adds a clip of a room between two people; returns its id.
    QString addClip(const QString &roomId, const QString &creatorUserId, const QString &partnerUserId,
                    const QString &caption, const QString &renderStatus = QStringLiteral("completed"));

    // The clips of a past call of the demo account with the second one: one
    // still rendering (approved by both, ready 25 s after its room's clips
    // were first asked for) and one the demo account is asked to approve.
    // They stay out of the feed.
    static constexpr qint64 kSeededRenderMs = 25'000;
    void seedSessionClips(const QString &roomId);

    QList<QString> order;                         // clip ids, newest first
    QHash<QString, Clip> clips;                   // by clip id
    QList<QJsonObject> impressions;               // accepted bodies with "clip_id" and "user_id"
    QList<QJsonObject> views;                     // likewise
    QHash<QString, QSet<QString>> notInterested;  // user -> clip ids
    QHash<QString, QSet<QString>> hiddenCreators; // user -> creator ids
    // Actions on a clip ("like", "not-interested", "hide-creator",
    // "export-url", "view", "impression") answered with a 503 while listed.
    QSet<QString> refusedActions;
    // Media requests answered, by clip id (tests).
    QHash<QString, int> mediaRequests;

    // The seeded videos, by file name.
    static const QStringList kMediaFiles;

private:
    [[nodiscard]] QJsonObject clipFor(const Clip &clip, const QString &userId) const;
    [[nodiscard]] static bool isParticipant(const Clip &clip, const QString &userId);
    // Both people agreed and the clip is published: what the feed shows.
    [[nodiscard]] static bool isPublic(const Clip &clip);
    [[nodiscard]] QString mediaAddress(const QString &clipId, const Clip &clip) const;

    StandinBackend &_backend;
};

} // namespace tovana::standin
