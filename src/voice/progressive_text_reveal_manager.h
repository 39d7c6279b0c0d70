#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovana {

class ClockTimer;

// Per chat message, its sentences and how many of them show. With
// progressive reveal on, one more shows every 1.5 s with a light haptic tap;
// loaded history registers its answers fully shown. Messages are addressed
// by a stable id (the chat screen's bubble id), never by list position.
class ProgressiveTextRevealManager : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 AutoRevealIntervalMs = 1500;

    using ListenerId = quint64;
    using ChangeListener = std::function<void()>;
    // (message id, new visible count, previous visible count)
    using VisibilityListener = std::function<void(quint64, int, int)>;
    using HapticHandler = std::function<void()>;

    explicit ProgressiveTextRevealManager(QObject *parent = nullptr);
    ~ProgressiveTextRevealManager() override;

    static ProgressiveTextRevealManager &instance();
    // Drops the process-wide instance; the next instance() builds a fresh one.
    static void resetInstance();

    void initializeSentences(quint64 messageId, const QStringList &sentences);
    void updateSentencesIfExpanded(quint64 messageId, const QStringList &sentences);
    void revealAllSentences(quint64 messageId);
    void startAutoReveal(quint64 messageId);

    [[nodiscard]] std::optional<QStringList> getSentences(quint64 messageId) const;
    Q_INVOKABLE int getVisibleSentenceCount(quint64 messageId) const;
    Q_INVOKABLE bool hasUsedProgressiveReveal(quint64 messageId) const;

    ListenerId addListener(ChangeListener listener);
    void removeListener(ListenerId id);
    ListenerId addVisibilityListener(VisibilityListener listener);
    void removeVisibilityListener(ListenerId id);

    // Replaces the light haptic impact (tests).
    void setHapticHandler(HapticHandler handler) { _haptic = std::move(handler); }

    [[nodiscard]] bool isAutoRevealRunning(quint64 messageId) const;

    void clearAll();
    void dispose();

Q_SIGNALS:
    void changed();
    void visibleCountChanged(quint64 messageId, int newCount, int previousCount);

private:
    void stopTimer(quint64 messageId);
    void triggerSentenceRevealHaptic();
    void notifyListeners();
    void notifyVisibilityListeners(quint64 messageId, int newCount, int previousCount);

    QHash<quint64, QStringList> _sentences;
    QHash<quint64, int> _visibleCounts;
    QHash<quint64, bool> _usedProgressiveReveal;
    QHash<quint64, ClockTimer *> _autoRevealTimers;
    QList<std::pair<ListenerId, ChangeListener>> _listeners;
    QList<std::pair<ListenerId, VisibilityListener>> _visibilityListeners;
    ListenerId _nextListenerId = 1;
    HapticHandler _haptic;
};

} // namespace tovana
