#pragma once

#include "char_alignment.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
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
// revealAll() when playback completes.
class SentenceRevealController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int activeMessageIndex READ activeMessageIndex NOTIFY changed)
public:
    static constexpr qint64 NarrationWaitMs = 3000;
    static constexpr qint64 FallbackIntervalMs = 1200;
    static constexpr qint64 CapMs = 15000;

    explicit SentenceRevealController(std::function<void()> onChanged = {}, QObject *parent = nullptr);
    ~SentenceRevealController() override;

    void startReveal(int messageIndex, const QString &text, bool narrationOn);
    void setAlignments(const QList<CharAlignment> &alignments, const QString &fallbackText);
    void updatePlaybackPosition(std::chrono::microseconds position);
    Q_INVOKABLE void revealAll(int messageIndex);

    Q_INVOKABLE bool isRevealActive(int messageIndex) const;
    [[nodiscard]] std::optional<QStringList> getSentences(int messageIndex) const;
    Q_INVOKABLE int getVisibleSentenceCount(int messageIndex) const;

    // -1 before the first reveal.
    [[nodiscard]] int activeMessageIndex() const { return _activeMessageIndex.value_or(-1); }
    [[nodiscard]] std::optional<QList<int>> sentenceStartTimesMs() const { return _sentenceStartTimesMs; }
    [[nodiscard]] bool alignmentsReceived() const { return _alignmentsReceived; }
    [[nodiscard]] bool hasPendingTimers() const { return _revealTimer || _capTimer; }

    void dispose();

Q_SIGNALS:
    void changed();

private:
    void startFallback(int messageIndex);
    void notifyChanged();
    static void cancel(ClockTimer *&timer);

    QHash<int, QStringList> _sentences;
    QHash<int, int> _visibleCounts;
    QHash<int, QString> _fullTexts;
    std::optional<int> _activeMessageIndex;
    std::optional<QList<int>> _sentenceStartTimesMs;
    ClockTimer *_revealTimer = nullptr;
    ClockTimer *_capTimer = nullptr;
    bool _alignmentsReceived = false;
    std::function<void()> _onChanged;
};

} // namespace tovana
