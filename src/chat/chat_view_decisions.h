#pragma once

#include "chat_display_messages_response.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The chat screen's view decisions, kept out of QML so that they can be
// tested: which bubble shows what, when the list follows the conversation,
// the long-press entries and the little texts of the indicators.
class ChatViewDecisions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Bubbles = QList<ChatDisplayMessagesResponse>;

    // CutOff: an answer that broke off midway; its received part is shown with
    // the failure line under it.
    enum class AssistantContent { None, Processing, Rendered, Failed, CutOff };
    Q_ENUM(AssistantContent)

    static constexpr double kMaxBubbleWidthFactor = 0.85;
    // Further than this above the end, the person reads older messages and
    // progressive reveal leaves the list where it is.
    static constexpr double kProgressiveRevealFollowDistance = 160;
    static constexpr int kDotsTickMs = 500;
    static constexpr int kProcessingDotTickMs = 350;

    using QObject::QObject;

    // --- bubble kinds ----------------------------------------------------
    [[nodiscard]] static bool isAssistantStyled(const ChatDisplayMessagesResponse &bubble)
    {
        return bubble.isAssistant();
    }
    [[nodiscard]] static bool isLastBubble(int index, int count) { return index == count - 1; }
    [[nodiscard]] static bool isLatestAssistant(const Bubbles &bubbles, int index);
    // The name row stands above the first bubble of a run of answers.
    [[nodiscard]] static bool opensAssistantRun(const Bubbles &bubbles, int index);

    // --- the person's bubble ----------------------------------------------
    [[nodiscard]] static bool showsTimeLabel(const ChatDisplayMessagesResponse &bubble, int count);
    // "hh:mm a" in lower case, in the given zone; seconds or milliseconds.
    [[nodiscard]] static QString timeLabel(double timestamp, const QTimeZone &zone = QTimeZone::systemTimeZone());
    // The text under a picture: the stand-in "[Image]" is not shown.
    [[nodiscard]] static QString personText(const ChatDisplayMessagesResponse &bubble);

    // --- the answer --------------------------------------------------------
    [[nodiscard]] static AssistantContent assistantContent(const ChatDisplayMessagesResponse &bubble);
    [[nodiscard]] static bool showsRetry(const ChatDisplayMessagesResponse &bubble);
    // The nearest earlier bubble with the person's text, -1 when none.
    [[nodiscard]] static int retrySourceIndex(const Bubbles &bubbles, int index);

    // --- scrolling ---------------------------------------------------------
    // A finished answer brings the list to its end unless the person scrolled up.
    [[nodiscard]] static bool followsFinishedAnswer(bool userScrolledUp) { return !userScrolledUp; }
    [[nodiscard]] static bool followsSentenceReveal(int revealedIndex, int count, bool userScrolledUp);
    [[nodiscard]] static bool followsProgressiveReveal(int messageIndex, int count, double distanceToEnd);

    // --- indicators --------------------------------------------------------
    // The loading overlay's "Please wait" dots: one, one, two, three.
    Q_INVOKABLE static QString loadingDots(int tick);
    Q_INVOKABLE static QString processingLabel(const QString &label);
    // tick is -1 before the first tick.
    Q_INVOKABLE static int processingActiveDot(int tick);
    Q_INVOKABLE static QString processingStops(int tick);

    // --- starter prompt ----------------------------------------------------
    [[nodiscard]] static const QStringList &starterQuestions();
    Q_INVOKABLE static QString randomStarterQuestion();

    // --- long press --------------------------------------------------------
    // The sheet's entries for the flags of ChatHomeState::messageActions, in
    // order: {action, title, label (the same), subtitle, icon, enabled}.
    Q_INVOKABLE static QVariantList messageMenuEntries(const QVariantMap &flags);

    Q_INVOKABLE static double maxBubbleWidth(double windowWidth) { return windowWidth * kMaxBubbleWidthFactor; }

    // A view of this module by file name, or an empty URL while the module
    // does not hold it (the page keeps its slot empty then).
    Q_INVOKABLE static QUrl viewUrl(const QString &fileName);
};

} // namespace tovana
