#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tovana {

// Structured direct messages: a content that starts with a marker followed,
// without a separator, by one compact JSON object whose keys keep the order
// written here (or, for the two clip answers, by a clip id). This is the one
// place that writes or reads them; screens, the inbox preview and the other
// subsystems that send one (clip sharing) go through it.
//
// Readers never fail: a marker counts only at the very start of the content
// (case-sensitive), a tail that does not parse leaves every field at its
// default, and a field that is missing, null or of another type takes its
// default.
class StructuredMessage
{
public:
    static inline const QString kImage = QStringLiteral("__IMAGE__");
    static inline const QString kAudio = QStringLiteral("__AUDIO__");
    static inline const QString kCall = QStringLiteral("__CALL__");
    static inline const QString kPartyInvite = QStringLiteral("__PARTY_INVITE__");
    static inline const QString kPartyDisbanded = QStringLiteral("__PARTY_DISBANDED__");
    static inline const QString kClipRequest = QStringLiteral("__CLIP_REQUEST__");
    static inline const QString kClipApproved = QStringLiteral("__CLIP_APPROVED__");
    static inline const QString kClipDeclined = QStringLiteral("__CLIP_DECLINED__");
    static inline const QString kSomeone = QStringLiteral("Someone");

    enum class Kind {
        plainText,
        image,
        audio,
        callEvent,
        partyInvite,
        partyDisbanded,
        clipRequest,
        clipApproved,
        clipDeclined
    };
    [[nodiscard]] static Kind kindOf(const QString &content);

    // The JSON object after the marker: none when the content does not start
    // with it, the tail does not parse or is not an object.
    [[nodiscard]] static std::optional<QJsonObject> data(const QString &content, const QString &marker);

    struct Image
    {
        QString imageUrl;
        std::optional<qint64> width; // any number, cut to whole pixels
        std::optional<qint64> height;
    };
    struct Audio
    {
        QString audioUrl;
        qint64 durationSeconds = 0;
        QString transcript;
        QList<double> waveform;
    };
    struct CallEvent
    {
        QString callType = QStringLiteral("video");
        // "missed", "cancelled", "timed_out", "completed", "outgoing"
        QString status = QStringLiteral("unknown");
        qint64 durationSeconds = 0;
    };
    struct PartyInvite
    {
        QString partyId;
        QString intent = QStringLiteral("make_friends");
        std::optional<QString> inviterName; // shown as "Someone" when none
        qint64 memberCount = 1;
        qint64 maxSize = 4;
    };
    struct ClipRequest
    {
        QString clipId;
        std::optional<QString> caption;
        std::optional<QString> thumbnailUrl;
        qint64 durationSeconds = 0; // cut to whole seconds
        std::optional<QString> requesterName;
    };
    // Each is none when the content carries another marker (or none); a
    // malformed tail gives the defaults.
    [[nodiscard]] static std::optional<Image> image(const QString &content);
    [[nodiscard]] static std::optional<Audio> audio(const QString &content);
    [[nodiscard]] static std::optional<CallEvent> callEvent(const QString &content);
    [[nodiscard]] static std::optional<PartyInvite> partyInvite(const QString &content);
    [[nodiscard]] static std::optional<ClipRequest> clipRequest(const QString &content);
    // The clip id of an approval or a refusal: the content with the first
    // occurrence of its marker removed.
    [[nodiscard]] static std::optional<QString> clipAnswerId(const QString &content);

    // Writers.
    [[nodiscard]] static QString writeImage(const QString &imageUrl, qint64 width, qint64 height, qint64 sizeBytes);
    [[nodiscard]] static QString writeAudio(const QString &audioUrl, qint64 durationSeconds, const QString &transcript,
                                            const QList<double> &waveform);
    [[nodiscard]] static QString writeCallEvent(const QString &callType, const QString &status, qint64 durationSeconds);
    // A clip the partner is asked to approve, sent in the direct channel
    // with them. The duration stays a real number ("15.0" for 15 seconds);
    // an empty requester name is written as "Someone".
    [[nodiscard]] static QString writeClipRequest(const QString &clipId, const QString &caption,
                                                  const QString &thumbnailUrl, double durationSeconds,
                                                  const QString &category, const QString &requesterName);
    [[nodiscard]] static QString writeClipAnswer(bool approved, const QString &clipId);
};

} // namespace tovana
