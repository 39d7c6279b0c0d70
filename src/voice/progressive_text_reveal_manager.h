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
// loaded history registers its answers fully shown.
class ProgressiveTextRevealManager : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 AutoRevealIntervalMs = 1500;

    using ListenerId = quint64;
    using ChangeListener = std::function<void()>;
    // (message index, new visible count, previous visible count)
    using VisibilityListener = std::function<void(int, int, int)>;
    using HapticHandler = std::function<void()>;

    explicit ProgressiveTextRevealManager(QObject *parent = nullptr);
    ~ProgressiveTextRevealManager() override;

    static ProgressiveTextRevealManager &instance();
    // Drops the process-wide instance; the next instance() builds a fresh one.
    static void resetInstance();

    void initializeSentences(int messageIndex, const QStringList &sentences);
    void updateSentencesIfExpanded(int messageIndex, const QStringList &sentences);
    void revealAllSentences(int messageIndex);
    void startAutoReveal(int messageIndex);

    [[nodiscard]] std::optional<QStringList> getSentences(int messageIndex) const;
    Q_INVOKABLE int getVisibleSentenceCount(int messageIndex) const;
    Q_INVOKABLE bool hasUsedProgressiveReveal(int messageIndex) const;

    ListenerId addListener(ChangeListener listener);
    void removeListener(ListenerId id);
    ListenerId addVisibilityListener(VisibilityListener listener);
    void removeVisibilityListener(ListenerId id);

    // Replaces the light haptic impact (tests).
    void setHapticHandler(HapticHandler handler) { _haptic = std::move(handler); }

    [[nodiscard]] bool isAutoRevealRunning(int messageIndex) const;

    void clearAll();
    void dispose();

Q_SIGNALS:
    void changed();
    void visibleCountChanged(int messageIndex, int newCount, int previousCount);

private:
    void stopTimer(int messageIndex);
    void triggerSentenceRevealHaptic();
    void notifyListeners();
    void notifyVisibilityListeners(int messageIndex, int newCount, int previousCount);

    QHash<int, QStringList> _sentences;
    QHash<int, int> _visibleCounts;
    QHash<int, bool> _usedProgressiveReveal;
    QHash<int, ClockTimer *> _autoRevealTimers;
    QList<std::pair<ListenerId, ChangeListener>> _listeners;
    QList<std::pair<ListenerId, VisibilityListener>> _visibilityListeners;
    ListenerId _nextListenerId = 1;
    HapticHandler _haptic;
};

} // namespace tovana
