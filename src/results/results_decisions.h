#pragma once

#include "call/video_session_result.h"
#include "call/video_transcript.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovana {

// What the call results screen decides from the call's values alone: the
// headline, the duration bucket of its analytics, whether the partner
// section shows, who a clip is shared with and the text that opens the chat
// about the call. Pure functions, so a table drives each of them.
class ResultsDecisions
{
public:
    [[nodiscard]] static qint64 wholeSeconds(const VideoSessionResult &result);
    // "1h 5m 9s", "5m 9s" or "9s"; numbers are not padded.
    [[nodiscard]] static QString durationFormatted(const VideoSessionResult &result);
    [[nodiscard]] static QString durationBucket(qint64 wholeSeconds);
    [[nodiscard]] static QString celebrationHeadline(const VideoSessionResult &result);
    // The first character of the partner's name in upper case, or "?".
    [[nodiscard]] static QString avatarInitial(const VideoSessionResult &result);
    // The friend section and the reflection card show for a partner known by
    // id after a call of at least 30 seconds that did not end in an error or
    // a safety ban, unless the person blocked the partner.
    [[nodiscard]] static bool isPartnerSectionEligible(const VideoSessionResult &result);
    [[nodiscard]] static QString addFriendLabel(const VideoSessionResult &result);
    // The partner's own request is waiting for the person's answer.
    [[nodiscard]] static QString acceptRequestLabel(const VideoSessionResult &result);
    // What the page says of a block: empty when there was none.
    [[nodiscard]] static QString blockedNote(const VideoSessionResult &result);
    // The person a clip is shared with: the partner's id, else the second
    // participant, else the only one. The person's own id is never the
    // answer: the participant list may hold it in either place.
    [[nodiscard]] static std::optional<QString> clipSharePartner(const VideoSessionResult &result,
                                                                 const std::optional<QString> &ownUserId);
    // The first message of the chat about the call.
    [[nodiscard]] static QString tovanaContext(const QString &durationFormatted,
                                               const std::optional<VideoTranscriptData> &transcript);
    // Whether "Talk to Tovana About This" shows.
    [[nodiscard]] static bool canTalkAboutCall(const std::optional<VideoTranscriptData> &transcript);

    // How the screen leaves, given the navigator's pages from the bottom:
    // it closes with the finished call's pages directly beneath it (the
    // call screen, the waiting screen), so the person lands where the
    // search began. When nothing would be left under them, the home
    // container takes the stack instead of an empty window.
    struct Exit
    {
        int pops = 0;
        bool toHome = false;
        friend bool operator==(const Exit &, const Exit &) = default;
    };
    [[nodiscard]] static Exit leave(const QStringList &pages);

    static constexpr qint64 kShortestFriendCallSeconds = 30;
    static constexpr qint64 kShortestInsightCallSeconds = 60;
};

} // namespace tovana
