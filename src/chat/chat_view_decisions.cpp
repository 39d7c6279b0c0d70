/*
 * Answers the chat list's display questions from the bubbles, counters and flags passed in.
 * Nothing is stored between calls apart from the constant question list, so the functions can be
 * called in any order. Those that take a bubble list accept an index outside it and answer false
 * or, for the retry source, search what lies before it. Only viewUrl and randomStarterQuestion
 * look beyond their arguments, at the resource system and the global random generator.
 */
#include "chat_view_decisions.h"

#include "foundation/json_read.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace tovana {

// Later bubbles of the person do not matter: in answer, question the answer at 0 is still the
// latest, and it loses that place only when another answer follows.
bool ChatViewDecisions::isLatestAssistant(const Bubbles &bubbles, int index)
{
    if (index < 0 || index >= bubbles.size() || !bubbles.at(index).isAssistant())
        return false;
    for (int i = index + 1; i < bubbles.size(); ++i) {
        if (bubbles.at(i).isAssistant())
            return false;
    }
    return true;
}

// With a question at 0 and answers at 1 and 2, only 1 opens the run. Index 0 is tested before the
// look at its predecessor, which would otherwise be at -1.
bool ChatViewDecisions::opensAssistantRun(const Bubbles &bubbles, int index)
{
    if (index < 0 || index >= bubbles.size() || !bubbles.at(index).isAssistant())
        return false;
    return index == 0 || !bubbles.at(index - 1).isAssistant();
}

// With a count of 1 or less there is no label, even when the bubble has a timestamp.
bool ChatViewDecisions::showsTimeLabel(const ChatDisplayMessagesResponse &bubble, int count)
{
    return !bubble.isAssistant() && bubble.timestamp.has_value() && count > 1;
}

QString ChatViewDecisions::timeLabel(double timestamp, const QTimeZone &zone)
{
    // Stamps above the threshold already count milliseconds; smaller ones are seconds and are
    // scaled up.
    const double ms = timestamp > ChatDisplayMessagesResponse::kMillisecondsThreshold ? timestamp : timestamp * 1000.0;
    // Converting a double outside the range of qint64 is undefined in C++, hence the checked
    // conversion before the value is used.
    const auto epochMs = JsonRead::checkedInteger<qint64>(ms);
    if (!epochMs)
        return {}; // a stamp no clock can show gets no label
    const auto time = QDateTime::fromMSecsSinceEpoch(*epochMs, zone);
    if (!time.isValid())
        return {};
    // Twelve-hour clock with two-digit hours; the am/pm marker is English
    // whatever the system locale says.
    const int hour = time.time().hour();
    // Hours 0 and 12 both show as 12: 00:05 becomes "12:05 am", 12:05 "12:05 pm" and 13:07 "01:07
    // pm".
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return u"%1:%2 %3"_s.arg(twelve, 2, 10, QLatin1Char('0'))
        .arg(time.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? u"am"_s : u"pm"_s);
}

// Only the exact text "[Image]" beside a non-empty image path is hidden; a real caption, or the
// same word typed without a picture, is shown.
QString ChatViewDecisions::personText(const ChatDisplayMessagesResponse &bubble)
{
    const auto text = bubble.messageText.value_or(QString());
    if (bubble.imagePath && !bubble.imagePath->isEmpty() && text == u"[Image]"_s)
        return {};
    return text;
}

// The order of the tests decides. Processing wins even when text has already arrived, and CutOff
// must be tested before Rendered because both have text. A failed answer with text but no cutOff
// flag counts as Rendered, so Failed means that there is no text.
ChatViewDecisions::AssistantContent ChatViewDecisions::assistantContent(const ChatDisplayMessagesResponse &bubble)
{
    if (bubble.status == u"processing"_s)
        return AssistantContent::Processing;
    const bool hasText = !bubble.responseText.value_or(QString()).isEmpty();
    if (bubble.status == u"failed"_s && bubble.cutOff && hasText)
        return AssistantContent::CutOff;
    if (hasText)
        return AssistantContent::Rendered;
    if (bubble.status == u"failed"_s)
        return AssistantContent::Failed;
    return AssistantContent::None;
}

// Looks at the status alone, so a failed answer whose text is shown offers a retry as well.
bool ChatViewDecisions::showsRetry(const ChatDisplayMessagesResponse &bubble)
{
    return bubble.status == u"failed"_s;
}

// Walks back from the bubble before index and goes by messageText, not by who wrote the bubble. An
// index past the end starts at the last bubble; 0 or less finds nothing.
int ChatViewDecisions::retrySourceIndex(const Bubbles &bubbles, int index)
{
    for (int i = std::min(index, int(bubbles.size())) - 1; i >= 0; --i) {
        if (!bubbles.at(i).messageText.value_or(QString()).isEmpty())
            return i;
    }
    return -1;
}

bool ChatViewDecisions::followsSentenceReveal(int revealedIndex, int count, bool userScrolledUp)
{
    return revealedIndex >= 0 && count > 0 && isLastBubble(revealedIndex, count) && !userScrolledUp;
}

// Goes by distance instead of a scroll flag: 160 still follows, 161 does not. The count test
// matters for an empty list, where index -1 would pass as the last bubble because it equals 0 - 1.
bool ChatViewDecisions::followsProgressiveReveal(int messageIndex, int count, double distanceToEnd)
{
    return count > 0 && isLastBubble(messageIndex, count) && distanceToEnd <= kProgressiveRevealFollowDistance;
}

QString ChatViewDecisions::loadingDots(int tick)
{
    // Adding 4 before the second remainder keeps negative ticks in range, as C++ gives -1 for -1 %
    // 4. Ticks 0 to 4 give 1, 1, 2, 3 and 1 dots.
    return QString(std::max(1, ((tick % 4) + 4) % 4), u'.');
}

QString ChatViewDecisions::processingLabel(const QString &label)
{
    return label.isEmpty() ? u"Working"_s : label;
}

// Ticks -1 and 0 both give dot 0; then 1, 2 and 0 again.
int ChatViewDecisions::processingActiveDot(int tick)
{
    return tick < 0 ? 0 : tick % 3;
}

// One more than processingActiveDot for the same tick, so both indicators step together: ticks -1,
// 0, 1, 2 and 3 give 1, 1, 2, 3 and 1 stops.
QString ChatViewDecisions::processingStops(int tick)
{
    return QString(tick < 0 ? 1 : tick % 3 + 1, u'.');
}

const QStringList &ChatViewDecisions::starterQuestions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList questions{
        u"What's the most interesting thing you learned recently?"_s,
        u"If you could have dinner with anyone from history, who would it be?"_s,
        u"What's a problem you're trying to solve right now?"_s,
        u"What would you do if you had an extra hour every day?"_s,
        u"What's something you believe that most people disagree with?"_s,
        u"What skill do you wish you had?"_s,
        u"If you could relive one day of your life, which would it be?"_s,
        u"What's the best advice you've ever received?"_s,
        u"What are you really passionate about?"_s,
        u"What's a book or movie that changed your perspective?"_s,
        u"If you could master any subject instantly, what would it be?"_s,
        u"What's something you've always wanted to try but haven't yet?"_s,
        u"What does success mean to you?"_s,
        u"What's the most beautiful thing you've ever seen?"_s,
        u"If you could solve one world problem, what would it be?"_s,
        u"What's your biggest 'what if' in life?"_s,
        u"What makes you feel most alive?"_s,
        u"If you could live anywhere in the world, where would it be?"_s,
        u"What's something you're grateful for today?"_s,
        u"What's the best decision you've ever made?"_s,
        u"What would your perfect day look like?"_s,
        u"What's a question you wish people would ask you?"_s,
        u"If you could go back and give your younger self advice, what would it be?"_s,
        u"What's something you want to learn more about?"_s,
        u"What's your idea of a perfect conversation?"_s,
        u"What motivates you to keep going when things get tough?"_s,
        u"What's a goal you're working towards?"_s,
        u"If you had unlimited resources, what would you create?"_s,
        u"What's something that always makes you smile?"_s,
        u"What's the most important lesson life has taught you?"_s,
    };
    return questions;
}

QString ChatViewDecisions::randomStarterQuestion()
{
    const auto &questions = starterQuestions();
    // The bound is exclusive, so the index stays below the size; the list must not be empty.
    return questions.at(int(QRandomGenerator::global()->bounded(quint32(questions.size()))));
}

// A missing flag reads as false, and isReported and isSaved count only beside canReport and
// canSave. Delete needs no flag, but an empty map gives no entries at all. With canCopy, canSave
// and isSaved set, the result is copy, delete, remove bookmark.
QVariantList ChatViewDecisions::messageMenuEntries(const QVariantMap &flags)
{
    if (flags.isEmpty())
        return {};
    const auto entry = [](const QString &action, const QString &title, const QString &icon,
                          const QString &subtitle = {}, bool enabled = true) {
        // "label" is the title under the name the controller's callers read.
        return QVariantMap{{u"action"_s, action},     {u"title"_s, title}, {u"label"_s, title},
                           {u"subtitle"_s, subtitle}, {u"icon"_s, icon},   {u"enabled"_s, enabled}};
    };
    QVariantList entries;
    if (flags.value(u"canCopy"_s).toBool())
        entries.append(entry(u"copy_text"_s, u"Copy text"_s, u"content_copy"_s));
    if (flags.value(u"canReport"_s).toBool()) {
        // A reported answer keeps its entry in the same place, disabled and with a thank-you line,
        // so it cannot be chosen again.
        if (flags.value(u"isReported"_s).toBool())
            entries.append(entry(u"report_response"_s, u"Response reported"_s, u"thumb_down"_s,
                                 u"Thanks for the feedback"_s, false));
        else
            entries.append(entry(u"report_response"_s, u"Report response"_s, u"thumb_down"_s));
    }
    entries.append(entry(u"delete_message"_s, u"Delete message"_s, u"delete"_s));
    if (flags.value(u"canSave"_s).toBool()) {
        if (flags.value(u"isSaved"_s).toBool())
            entries.append(entry(u"remove_bookmark"_s, u"Remove bookmark"_s, u"bookmark_remove"_s));
        else
            entries.append(entry(u"add_bookmark"_s, u"Save message"_s, u"bookmark_add"_s));
    }
    return entries;
}

QUrl ChatViewDecisions::viewUrl(const QString &fileName)
{
    const auto path = u":/qt/qml/Tovana/Chat/"_s + fileName;
    // QFile takes the resource path with its leading colon, while a QUrl needs the qrc scheme;
    // putting "qrc" before the same path gives that form.
    return QFile::exists(path) ? QUrl(u"qrc"_s + path) : QUrl();
}

} // namespace tovana
