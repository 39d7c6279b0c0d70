/*
 * Holds one snapshot of the highlighting: the current message, word and character, whether
 * highlighting and progressive reveal are on, and the progress. A default-built state has nothing
 * active, with indexes of -1 and both flags off. There are no setters, so a new position is made
 * with copyWith() or the full constructor, and operator== tells whether two states differ. As a
 * gadget with a declared meta-type it can travel in a QVariant and be read from QML.
 */
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

namespace tovana {

// The narration's highlighting as every assistant bubble sees it. Immutable:
// a change is a new state.
class TextHighlightingState
{
    // The properties are CONSTANT since a gadget has no change signals; a binding updates when the
    // holder of the state supplies a new one.
    Q_GADGET
    Q_PROPERTY(int activeMessageIndex READ activeMessageIndex CONSTANT)
    Q_PROPERTY(int currentWordIndex READ currentWordIndex CONSTANT)
    Q_PROPERTY(int currentCharIndex READ currentCharIndex CONSTANT)
    Q_PROPERTY(bool isHighlightingActive READ isHighlightingActive CONSTANT)
    Q_PROPERTY(bool isProgressiveRevealActive READ isProgressiveRevealActive CONSTANT)
    Q_PROPERTY(double highlightingProgress READ highlightingProgress CONSTANT)
public:
    TextHighlightingState() = default;
    TextHighlightingState(int activeMessageIndex, int currentWordIndex, int currentCharIndex, bool isHighlightingActive,
                          bool isProgressiveRevealActive, double highlightingProgress)
        : _activeMessageIndex(activeMessageIndex)
        , _currentWordIndex(currentWordIndex)
        , _currentCharIndex(currentCharIndex)
        , _isHighlightingActive(isHighlightingActive)
        , _isProgressiveRevealActive(isProgressiveRevealActive)
        , _highlightingProgress(highlightingProgress)
    {
    }

    [[nodiscard]] int activeMessageIndex() const { return _activeMessageIndex; }
    [[nodiscard]] int currentWordIndex() const { return _currentWordIndex; }
    [[nodiscard]] int currentCharIndex() const { return _currentCharIndex; }
    [[nodiscard]] bool isHighlightingActive() const { return _isHighlightingActive; }
    [[nodiscard]] bool isProgressiveRevealActive() const { return _isProgressiveRevealActive; }
    [[nodiscard]] double highlightingProgress() const { return _highlightingProgress; }

    // An argument left out keeps the current value, and -1 can be passed to reset an index. The
    // message index and the progress carry over; changing those takes the constructor. The
    // character index comes before the word index here but after it in the constructor, and both
    // are ints, so a swap compiles.
    [[nodiscard]] TextHighlightingState copyWith(std::optional<int> currentCharIndex = {},
                                                 std::optional<int> currentWordIndex = {},
                                                 std::optional<bool> isHighlightingActive = {},
                                                 std::optional<bool> isProgressiveRevealActive = {}) const
    {
        return {_activeMessageIndex,
                currentWordIndex.value_or(_currentWordIndex),
                currentCharIndex.value_or(_currentCharIndex),
                isHighlightingActive.value_or(_isHighlightingActive),
                isProgressiveRevealActive.value_or(_isProgressiveRevealActive),
                _highlightingProgress};
    }

    [[nodiscard]] Q_INVOKABLE QString toString() const;

    // Compares member by member, the progress exactly, with no tolerance.
    friend bool operator==(const TextHighlightingState &, const TextHighlightingState &) = default;

private:
    int _activeMessageIndex = -1;
    int _currentWordIndex = -1;
    int _currentCharIndex = -1;
    bool _isHighlightingActive = false;
    bool _isProgressiveRevealActive = false;
    double _highlightingProgress = 0.0;
};

} // namespace tovana

// Has to stand outside the namespace, with the qualified name.
Q_DECLARE_METATYPE(tovana::TextHighlightingState)
