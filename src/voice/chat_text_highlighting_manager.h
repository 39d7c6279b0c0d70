#pragma once

#include "char_alignment.h"
#include "progressive_text_reveal_manager.h"
#include "text_highlighting_state.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

namespace tovana {

// Keeps the narration's highlighting state and publishes every new state.
// The first timing boundary of a narration marks word 0 as current; nothing
// moves the word on from there, and the bubbles draw no single-word mark.
class ChatTextHighlightingManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tovana::TextHighlightingState state READ state NOTIFY stateChanged)
public:
    // revealManager defaults to the process-wide one.
    explicit ChatTextHighlightingManager(ProgressiveTextRevealManager *revealManager = nullptr,
                                         QObject *parent = nullptr);
    ~ChatTextHighlightingManager() override;

    // Re-publishes the state whenever the reveal manager changes.
    void initialize();

    [[nodiscard]] const TextHighlightingState &state() const { return _state; }

    void setHighlightingEnabled(bool enabled);
    void setProgressiveRevealEnabled(bool enabled);

    void handleChunkBoundary(const QList<CharAlignment> &alignments, int charOffset, const QList<int> &normToOrigMap,
                             const std::optional<QList<WordAlignment>> &wordAlignments = std::nullopt);
    void handleChunkBoundary(const ChunkBoundary &boundary);
    void onChunkBoundary(int previousWordIndex);

    [[nodiscard]] const QList<WordAlignment> &wordAlignments() const { return _wordAlignments; }
    [[nodiscard]] int charOffset() const { return _charOffset; }
    [[nodiscard]] int lastAbsoluteOrigChar() const { return _lastAbsoluteOrigChar; }
    [[nodiscard]] int wordIndexBase() const { return _wordIndexBase; }
    [[nodiscard]] int speechOnsetMs() const { return _speechOnsetMs; }

    void dispose();

Q_SIGNALS:
    // Every published state, also an unchanged one re-published for a redraw.
    void stateChanged(const tovana::TextHighlightingState &state);

private:
    void updateState(const TextHighlightingState &state);
    void onRevealStateChanged();
    static QList<WordAlignment> buildWordAlignmentsFromChars(const QList<CharAlignment> &alignments);

    TextHighlightingState _state;
    QPointer<ProgressiveTextRevealManager> _revealManager;
    std::optional<ProgressiveTextRevealManager::ListenerId> _revealListener;
    bool _textHighlightingEnabled = true;
    bool _progressiveRevealEnabled = true;
    bool _closed = false;
    QList<WordAlignment> _wordAlignments;
    int _charOffset = 0;
    int _lastAbsoluteOrigChar = -1;
    int _wordIndexBase = 0;
    int _speechOnsetMs = 0;
};

} // namespace tovana
