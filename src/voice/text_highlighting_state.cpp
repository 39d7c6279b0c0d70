/*
 * Formats the state as one line of text.
 */
#include "text_highlighting_state.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
QString flag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}
} // namespace

QString TextHighlightingState::toString() const
{
    // The progress is printed as it stands, not multiplied by 100: 37.5 reads "37.5%", and the
    // percent sign after %6 is literal.
    return u"TextHighlightingState(activeMessageIndex: %1, currentWordIndex: %2, currentCharIndex: %3, "
           u"isHighlightingActive: %4, isProgressiveRevealActive: %5, highlightingProgress: %6%)"_s
               .arg(_activeMessageIndex)
               .arg(_currentWordIndex)
               .arg(_currentCharIndex)
               .arg(flag(_isHighlightingActive), flag(_isProgressiveRevealActive),
                    QString::number(_highlightingProgress, 'f', 1));
}

} // namespace tovana
