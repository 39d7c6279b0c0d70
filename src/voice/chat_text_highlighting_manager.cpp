/*
 * Turns the timing of each chunk about to play into a published highlighting state. A boundary
 * replaces the word alignments, the offset and the speech onset, while the furthest original
 * character and the current word carry over between chunks. New states go through updateState,
 * which stores before it signals; once initialize has registered the listener, a change in the
 * reveal manager signals the stored state again. After dispose, nothing more is signalled.
 */
#include "chat_text_highlighting_manager.h"

#include "chat_text_rendering_service.h"

#include <QLoggingCategory>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcHighlighting, "tovana.voice.highlighting")

namespace {
constexpr int GraceMs = 200;
} // namespace

ChatTextHighlightingManager::ChatTextHighlightingManager(ProgressiveTextRevealManager *revealManager, QObject *parent)
    : QObject(parent)
    , _revealManager(revealManager ? revealManager : &ProgressiveTextRevealManager::instance())
{
}

// The listener captures this, so it must not outlive the object. The QPointer covers a reveal
// manager that was destroyed first.
ChatTextHighlightingManager::~ChatTextHighlightingManager()
{
    if (_revealManager && _revealListener)
        _revealManager->removeListener(*_revealListener);
}

// A repeated call does nothing: a second registration would overwrite the first id, and that
// listener could no longer be removed.
void ChatTextHighlightingManager::initialize()
{
    if (_revealManager && !_revealListener)
        _revealListener = _revealManager->addListener([this] { onRevealStateChanged(); });
}

// After dispose the state is still stored; only the signal is held back.
void ChatTextHighlightingManager::updateState(const TextHighlightingState &state)
{
    _state = state;
    if (!_closed)
        Q_EMIT stateChanged(_state);
}

void ChatTextHighlightingManager::onRevealStateChanged()
{
    if (!_closed)
        Q_EMIT stateChanged(_state);
}

void ChatTextHighlightingManager::setHighlightingEnabled(bool enabled)
{
    if (enabled == _textHighlightingEnabled)
        return;
    _textHighlightingEnabled = enabled;
    if (!enabled)
        updateState(_state.copyWith(-1, -1, false));
}

void ChatTextHighlightingManager::setProgressiveRevealEnabled(bool enabled)
{
    if (enabled == _progressiveRevealEnabled)
        return;
    _progressiveRevealEnabled = enabled;
    if (!enabled) {
        // Clears the whole reveal manager, which is the process-wide one unless another was passed
        // in.
        if (_revealManager)
            _revealManager->clearAll();
        updateState(_state.copyWith({}, {}, {}, false));
    }
}

void ChatTextHighlightingManager::handleChunkBoundary(const ChunkBoundary &boundary)
{
    handleChunkBoundary(boundary.alignments, boundary.charOffset, boundary.normToOrigMap, boundary.wordAlignments);
}

void ChatTextHighlightingManager::handleChunkBoundary(const QList<CharAlignment> &alignments, int charOffset,
                                                      const QList<int> &,
                                                      const std::optional<QList<WordAlignment>> &wordAlignments)
{
    // Read before any state update, because the word base below depends on the word that was
    // current when the chunk arrived.
    const int preservedWord = _state.currentWordIndex();
    _charOffset = std::max(0, charOffset);
    // A supplied list wins even when it is empty; only nullopt makes the words come from the
    // characters.
    _wordAlignments = wordAlignments ? *wordAlignments : buildWordAlignmentsFromChars(alignments);

    const int candidate = _charOffset - 1;
    // This position only moves forward. Offset 40 raises it from -1 to 39; a later offset of 10
    // gives candidate 9 and leaves 39 in place.
    if (_lastAbsoluteOrigChar < candidate) {
        _lastAbsoluteOrigChar = candidate;
        qCDebug(lcHighlighting).noquote()
            << u"🎨 CHUNK BOUNDARY: Advanced _lastAbsoluteOrigChar to %1"_s.arg(_lastAbsoluteOrigChar);
    } else {
        qCDebug(lcHighlighting).noquote()
            << u"🎨 CHUNK BOUNDARY: Preserving _lastAbsoluteOrigChar at %1 (not moving to %2)"_s
                   .arg(_lastAbsoluteOrigChar)
                   .arg(candidate);
    }

    // Speech starts at the first character that is more than a pause.
    static const QRegularExpression pauseOnly(u"^[\\s.,;:\\-\\x{2014}_]+$"_s);
    // Stays 0 for a chunk of nothing but pauses. With a space at 0 ms, a comma at 80 and "H" at
    // 150, the onset is 150.
    _speechOnsetMs = 0;
    for (const auto &alignment : alignments) {
        if (alignment.character.trimmed().isEmpty() || pauseOnly.match(alignment.character).hasMatch())
            continue;
        _speechOnsetMs = alignment.startTimeMs;
        qCDebug(lcHighlighting).noquote()
            << u"🎯 Speech onset at %1ms for char '%2'"_s.arg(_speechOnsetMs).arg(alignment.character);
        break;
    }

    constexpr int firstLocal = 0;
    // With no current word the count starts at 0; with word 4 current the base becomes 5, so
    // numbering continues after it.
    if (preservedWord < 0)
        _wordIndexBase = 0;
    else
        onChunkBoundary(preservedWord);
    qCDebug(lcHighlighting).noquote()
        << u"🎨 CHUNK BOUNDARY: Setup remapping - preservedWord=%1, firstLocal=%2, base=%3"_s.arg(preservedWord)
               .arg(firstLocal)
               .arg(_wordIndexBase);

    if (_state.currentWordIndex() < 0) {
        updateState(_state.copyWith(0, 0, true));
        qCDebug(lcHighlighting).noquote() << u"🎨 CHUNK BOUNDARY: Initialized highlighting to word 0"_s;
    } else {
        qCDebug(lcHighlighting).noquote()
            << u"🎨 CHUNK BOUNDARY: Preserving current word index %1"_s.arg(_state.currentWordIndex());
    }
}

void ChatTextHighlightingManager::onChunkBoundary(int previousWordIndex)
{
    _wordIndexBase = previousWordIndex + 1;
    qCDebug(lcHighlighting).noquote() << u"🔄 CHUNK BOUNDARY: prevEnd=%1, firstLocal=0, base=%2, graceMs=%3"_s
                                             .arg(previousWordIndex)
                                             .arg(_wordIndexBase)
                                             .arg(GraceMs);
}

QList<WordAlignment> ChatTextHighlightingManager::buildWordAlignmentsFromChars(const QList<CharAlignment> &alignments)
{
    if (alignments.isEmpty())
        return {};
    QString joined;
    for (const auto &alignment : alignments)
        joined.append(alignment.character);
    // Span positions in the joined text serve as alignment indices, which relies on each entry
    // adding exactly one QChar.
    return WordAlignment::fromSpans(alignments, ChatTextRenderingService::wordSpans(joined));
}

void ChatTextHighlightingManager::dispose()
{
    qCDebug(lcHighlighting).noquote() << u"🧹 Disposing ChatTextHighlightingManager"_s;
    if (_revealManager && _revealListener)
        _revealManager->removeListener(*_revealListener);
    // Forgetting the id keeps the destructor, or a second dispose, from removing the same listener
    // again.
    _revealListener.reset();
    _closed = true;
    qCDebug(lcHighlighting).noquote() << u"✅ ChatTextHighlightingManager disposed"_s;
}

} // namespace tovana
