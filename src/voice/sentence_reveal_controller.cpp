/*
 * Reveals an answer sentence by sentence, in step with its narration or on a fixed interval.
 * startReveal() shows the first sentence and starts a cap timer; without narration the interval
 * timer starts too, otherwise it waits for timing. setAlignments() turns character timing into
 * sentence start times, from which updatePlaybackPosition() raises the count. If no usable timing
 * arrives in time, the interval takes over, and the cap finally shows everything. One message is
 * active at a time, and _revealTimer serves as either the wait or the interval timer.
 */
#include "sentence_reveal_controller.h"

#include "chat_text_rendering_service.h"
#include "platform/clock.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcSentenceReveal, "tovana.voice.reveal")

SentenceRevealController::SentenceRevealController(QObject *parent)
    : QObject(parent)
{
}

SentenceRevealController::~SentenceRevealController()
{
    dispose();
}

// Takes the pointer by reference so the member is nulled as well, which makes a repeated cancel
// harmless.
void SentenceRevealController::cancel(ClockTimer *&timer)
{
    if (!timer)
        return;
    timer->stop();
    // May be the timer whose timeout is running right now.
    timer->deleteLater();
    timer = nullptr;
}

void SentenceRevealController::notifyChanged()
{
    Q_EMIT changed();
}

void SentenceRevealController::startReveal(quint64 messageId, const QString &text, bool narrationOn)
{
    // Blank text, or text that yields no sentences, returns before any state changes, so a reveal
    // under way carries on.
    if (text.trimmed().isEmpty())
        return;
    const QStringList sentences = ChatTextRenderingService::instance().parseSentences(text);
    if (sentences.isEmpty())
        return;

    // An earlier answer that was still part-shown loses its timers now; show
    // the rest of it rather than leave it cut off.
    if (_activeMessageId && *_activeMessageId != messageId) {
        const quint64 previous = *_activeMessageId;
        const auto it = _sentences.constFind(previous);
        if (it != _sentences.cend() && _visibleCounts.value(previous) < it->size())
            _visibleCounts[previous] = int(it->size());
    }

    _sentences[messageId] = sentences;
    _fullTexts[messageId] = text;
    _visibleCounts[messageId] = 1;
    _activeMessageId = messageId;
    // Timing belongs to one answer, so the previous answer's start times must not drive this one.
    _alignmentsReceived = false;
    _sentenceStartTimesMs.reset();

    cancel(_revealTimer);
    cancel(_capTimer);

    // Bounds the whole reveal: whichever way the sentences are being shown, the rest appear when
    // this fires.
    _capTimer = Clock::instance().createTimer(this);
    _capTimer->setSingleShot(true);
    connect(_capTimer, &ClockTimer::timeout, this, [this, messageId] { revealAll(messageId); });
    _capTimer->start(CapMs);

    if (narrationOn) {
        _revealTimer = Clock::instance().createTimer(this);
        _revealTimer->setSingleShot(true);
        connect(_revealTimer, &ClockTimer::timeout, this, [this, messageId] {
            // The interval must not start once timing has arrived or another message has become
            // active.
            if (_alignmentsReceived || _activeMessageId != messageId)
                return;
            qCDebug(lcSentenceReveal).noquote()
                << u"⏱️ SentenceReveal: No alignments after 3s, starting fallback timer"_s;
            startFallback(messageId);
        });
        _revealTimer->start(NarrationWaitMs);
    } else {
        startFallback(messageId);
    }

    notifyChanged();
}

void SentenceRevealController::startFallback(quint64 messageId)
{
    cancel(_revealTimer);
    if (_sentences.value(messageId).isEmpty())
        return;

    auto *timer = Clock::instance().createTimer(this);
    timer->setSingleShot(false);
    _revealTimer = timer;
    connect(timer, &ClockTimer::timeout, this, [this, timer, messageId] {
        const qsizetype total = _sentences.value(messageId).size();
        // With 1 of 3 sentences visible, two ticks show the second and third; the tick after that
        // finds nothing left and ends both timers.
        if (_visibleCounts.value(messageId) < total) {
            ++_visibleCounts[messageId];
            notifyChanged();
            return;
        }
        // Cancelling through the member is right only while it still holds this timer; a newer one
        // there must keep running, so this one is merely stopped.
        if (_revealTimer == timer)
            cancel(_revealTimer);
        else
            timer->stop();
        cancel(_capTimer);
    });
    timer->start(FallbackIntervalMs);
}

void SentenceRevealController::setAlignments(const QList<CharAlignment> &alignments, const QString &fallbackText)
{
    if (!_activeMessageId || alignments.isEmpty())
        return;
    const quint64 active = *_activeMessageId;
    const QStringList sentences = _sentences.value(active);
    // A single sentence has been visible since startReveal(), so there is nothing to time.
    if (sentences.size() <= 1)
        return;

    _alignmentsReceived = true;
    // Ends the wait or the interval, leaving playback position to raise the count. The cap timer
    // keeps running in case position updates stop.
    cancel(_revealTimer);

    // The text passed in is used only when none is stored for the active message.
    const auto stored = _fullTexts.constFind(active);
    const QString text = stored != _fullTexts.cend() ? *stored : fallbackText;

    // Alignment k times character k of the answer, so a sentence's start in
    // the text is its start in the audio. Normalisation may have changed a
    // sentence's characters; such a sentence is placed by its length.
    QList<qsizetype> starts{0};
    qsizetype cursor = 0;
    // For "Hi. Go on. Bye." the starts are 0, 4 and 11: each sentence is found, its length added
    // and the following spaces skipped. Searching from the cursor keeps a repeated sentence from
    // matching its earlier copy. A sentence not found advances by its length plus one for a
    // separating space. The last needs no step, as only starts are kept.
    for (qsizetype k = 0; k + 1 < sentences.size(); ++k) {
        const QString &sentence = sentences[k];
        const qsizetype found = text.indexOf(sentence, cursor);
        cursor = found >= 0 ? found + sentence.size() : cursor + sentence.size() + 1;
        while (cursor < text.size() && text[cursor] == u' ')
            ++cursor;
        starts.append(cursor);
    }

    QList<int> times;
    times.reserve(starts.size());
    // A start beyond the timed characters takes the end of the audio, so that sentence waits until
    // the timing has run out.
    for (const qsizetype pos : std::as_const(starts))
        times.append(pos < alignments.size() ? alignments[pos].startTimeMs : alignments.last().endTimeMs());
    _sentenceStartTimesMs = times;

    QStringList shown;
    for (const int t : std::as_const(times))
        shown.append(QString::number(t));
    qCDebug(lcSentenceReveal).noquote()
        << u"📐 SentenceReveal: Computed %1 time boundaries: [%2]"_s.arg(times.size()).arg(shown.join(u", "_s));
}

void SentenceRevealController::updatePlaybackPosition(std::chrono::microseconds position)
{
    if (!_activeMessageId || !_sentenceStartTimesMs)
        return;
    const quint64 active = *_activeMessageId;
    const auto it = _sentences.constFind(active);
    if (it == _sentences.cend())
        return;

    const qint64 positionMs = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
    const QList<int> &times = *_sentenceStartTimesMs;
    int target = 1;
    // With starts 0, 900 and 2100 ms, a position of 1000 gives 2 and 2100 gives 3. The last start
    // passed wins, so a jump forward shows several sentences at once.
    for (qsizetype k = 1; k < times.size() && k < it->size(); ++k) {
        if (positionMs >= times[k])
            target = int(k + 1);
    }
    // Only ever raises the count, so seeking back hides nothing.
    if (_visibleCounts.value(active) < target) {
        _visibleCounts[active] = target;
        notifyChanged();
    }
}

void SentenceRevealController::revealAll(quint64 messageId)
{
    const auto it = _sentences.constFind(messageId);
    if (it == _sentences.cend())
        return;
    _visibleCounts[messageId] = int(it->size());
    cancel(_revealTimer);
    if (_activeMessageId == messageId)
        cancel(_capTimer);
    notifyChanged();
}

// Stays true after the last sentence has been shown; it tells that a reveal was started, not that
// one is still running.
bool SentenceRevealController::isRevealActive(quint64 messageId) const
{
    return _sentences.contains(messageId) && _visibleCounts.value(messageId) >= 1;
}

std::optional<QStringList> SentenceRevealController::getSentences(quint64 messageId) const
{
    const auto it = _sentences.constFind(messageId);
    if (it == _sentences.cend())
        return std::nullopt;
    return *it;
}

int SentenceRevealController::getVisibleSentenceCount(quint64 messageId) const
{
    return _visibleCounts.value(messageId, 0);
}

// Stops the timers only; sentences and counts can still be read afterwards.
void SentenceRevealController::dispose()
{
    cancel(_revealTimer);
    cancel(_capTimer);
}

} // namespace tovana
