/*
 * Builds the rows of the cultural-background page from the query, the open category and the stored
 * answer. Each change of one of them ends in _refresh(), which rebuilds the whole list and emits
 * rowsChanged. tap() either opens a category or stores an entry, depending on the level the page
 * is at.
 */
#include "intake_select_page_state.h"

#include "intake_answer.h"
#include "intake_questions.h"

#include "platform/haptics.h"

using namespace Qt::StringLiterals;

namespace tovana {

IntakeSelectPageState::IntakeSelectPageState(QObject *parent)
    : QObject(parent)
{
    _refresh();
}

void IntakeSelectPageState::setAnswer(IntakeAnswer *answer)
{
    if (_answer == answer)
        return;
    if (_answer)
        disconnect(_answer, nullptr, this, nullptr);
    _answer = answer;
    // A change of the answer made elsewhere moves the check mark too.
    if (_answer)
        connect(_answer, &IntakeAnswer::textChanged, this, &IntakeSelectPageState::_refresh);
    _refresh();
}

void IntakeSelectPageState::setQuery(const QString &query)
{
    if (_query == query)
        return;
    _query = query;
    Q_EMIT queryChanged();
    _refresh();
}

QStringList IntakeSelectPageState::rowTexts() const
{
    QStringList texts;
    for (const auto &row : _rows)
        texts.append(row.toMap().value(u"text"_s).toString());
    return texts;
}

void IntakeSelectPageState::_refresh()
{
    const auto stored = _answer ? _answer->trimmed() : QString();
    _rows.clear();
    for (const auto &text : CulturalBackground::search(_query, _category)) {
        // Inside a category no row counts as a category, whatever its text.
        const bool category = _category.isEmpty() && CulturalBackground::isCategory(text);
        _rows.append(QVariantMap{{u"text"_s, text},
                                 {u"isCategory"_s, category},
                                 {u"checked"_s, !category && !stored.isEmpty() && text == stored}});
    }
    Q_EMIT rowsChanged();
}

void IntakeSelectPageState::tap(const QString &text)
{
    Haptics::light();
    if (_category.isEmpty() && CulturalBackground::isCategory(text)) {
        _category = text;
        _query.clear();
        Q_EMIT queryChanged();
        _refresh();
        return;
    }
    // Only a text now in the list can become the answer, so a tap on a row that is gone does
    // nothing.
    if (!rowTexts().contains(text))
        return;
    if (_answer)
        _answer->setText(text);
    Q_EMIT entryChosen();
}

void IntakeSelectPageState::backToCategories()
{
    _category.clear();
    _query.clear();
    Q_EMIT queryChanged();
    _refresh();
}

} // namespace tovana
