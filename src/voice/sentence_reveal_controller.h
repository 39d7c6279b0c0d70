#pragma once

#include "char_alignment.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tovana {

class ClockTimer;

// Decides how many sentences of a new answer the chat shows: the first at
// once, then each one as the narration reaches it, or one every 1.2 s when
// there is no narration or its timing does not come within 3 s. Everything
// shows after 15 s or when playback ends.
//
// The speech side plugs in through three calls: setAlignments() at each
// timing boundary, updatePlaybackPosition() as playback advances and
// revealAll() when playback completes. Answers are addressed by a stable id
// (the chat screen's bubble id), so paging or deleting bubbles moves nothing.
class SentenceRevealController : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 NarrationWaitMs = 3000;
    static constexpr qint64 FallbackIntervalMs = 1200;
    static constexpr qint64 CapMs = 15000;

    explicit SentenceRevealController(QObject *parent = nullptr);
    ~SentenceRevealController() override;

    void startReveal(quint64 messageId, const QString &text, bool narrationOn);
    void setAlignments(const QList<CharAlignment> &alignments, const QString &fallbackText);
    void updatePlaybackPosition(std::chrono::microseconds position);
    Q_INVOKABLE void revealAll(quint64 messageId);

    Q_INVOKABLE bool isRevealActive(quint64 messageId) const;
    [[nodiscard]] std::optional<QStringList> getSentences(quint64 messageId) const;
    Q_INVOKABLE int getVisibleSentenceCount(quint64 messageId) const;

    // The answer revealed last; none before the first reveal.
    [[nodiscard]] std::optional<quint64> activeMessageId() const { return _activeMessageId; }
    [[nodiscard]] std::optional<QList<int>> sentenceStartTimesMs() const { return _sentenceStartTimesMs; }
    [[nodiscard]] bool alignmentsReceived() const { return _alignmentsReceived; }
    [[nodiscard]] bool hasPendingTimers() const { return _revealTimer || _capTimer; }

    void dispose();

Q_SIGNALS:
    void changed();

private:
    void startFallback(quint64 messageId);
    void notifyChanged();
    static void cancel(ClockTimer *&timer);

    QHash<quint64, QStringList> _sentences;
    QHash<quint64, int> _visibleCounts;
    QHash<quint64, QString> _fullTexts;
    std::optional<quint64> _activeMessageId;
    std::optional<QList<int>> _sentenceStartTimesMs;
    ClockTimer *_revealTimer = nullptr;
    ClockTimer *_capTimer = nullptr;
    bool _alignmentsReceived = false;
};

} // namespace tovana
