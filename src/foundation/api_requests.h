#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

namespace tovana {

class AppServices;

// The person's wellbeing score as the backend computed it; any part may be
// missing.
struct TovanaScoreData
{
    std::optional<double> currentScore;
    std::optional<double> confidence;
    std::optional<QString> lastCalculated;
    std::optional<QString> version;
    std::optional<QString> trend;
    std::optional<QString> riskLevel;
    std::optional<QString> interpretation;

    // Raises RecordTypeError when a given key holds another type.
    static TovanaScoreData fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// The overview of one past AI conversation: its length, mood values over
// time, summary paragraphs and takeaways (both Markdown), and the score.
struct SessionOverViewModel
{
    std::optional<double> sessionDuration; // seconds
    QList<double> sentimentScores;
    QList<double> timestamps;
    std::optional<qint64> totalMessages;
    // A notice from the backend, or the failure text of a request.
    std::optional<QString> message;
    QStringList sessionSummary;
    QString takeaways;
    std::optional<TovanaScoreData> tovanaScore;
    std::optional<QString> startTime;
    std::optional<QString> endTime;

    // Reads the older keys ("duration_minutes", "sentiment_score", "brief",
    // "outcome") when the current one is absent or null. Raises
    // RecordTypeError when a given key holds another type.
    static SessionOverViewModel fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;

    // An otherwise empty overview carrying a failure text.
    static SessionOverViewModel failure(const QString &message);
};

// The answer to a chat-history read. status is "true" for a read page,
// "false" for a failure and empty when offline; message carries the failure
// text; page is the JSON object of a read page (the chat library reads it).
struct ChatHistoryReply
{
    QString status;
    QString message;
    QJsonObject page;
};

// The answer to a support message. status is "true" once the backend took
// it, "false" after a failure and absent when offline; message is the
// backend's text on success and the failure text otherwise (empty offline or
// with an expired session).
struct SupportAndFeedbackResponse
{
    std::optional<QString> status;
    QString message;

    // "status" absent or null gives the empty text; raises RecordTypeError
    // when "message" is not text.
    static SupportAndFeedbackResponse fromJson(const QJsonObject &json);
    [[nodiscard]] bool succeeded() const { return status == QStringLiteral("true"); }
};

// The past-session endpoints: one session's messages and overview, the
// wellbeing score, and the regeneration of an overview. Each call checks the
// network first, renews an expired token through TokenProvider and sends the
// person to sign-in when none can be had. No state of its own; create one
// where it is needed.
class ApiRequests
{
public:
    explicit ApiRequests(AppServices &services);

    // Reads the messages of a session. Never raises.
    QCoro::Task<ChatHistoryReply> getChatHistory(QString sessionId, QString token);
    // This and the two below without a token: with the stored one (the
    // empty one, which is refused as above, when none is stored).
    QCoro::Task<ChatHistoryReply> getChatHistory(QString sessionId);
    // Reads the overview; a refused read gives an overview whose message is
    // the backend's "error" text. Transport and parse failures are raised.
    QCoro::Task<SessionOverViewModel> getSessionOverview(QString sessionId, QString token);
    // getSessionOverview with the wellbeing score attached to a clean read.
    QCoro::Task<SessionOverViewModel> getSessionOverviewWithScore(QString sessionId, QString token);
    QCoro::Task<SessionOverViewModel> getSessionOverviewWithScore(QString sessionId);
    // The wellbeing score, or nothing. Never raises.
    QCoro::Task<std::optional<TovanaScoreData>> getTovanaScore(QString token);
    // Asks the backend to regenerate the overview (summary, then analytics).
    // True only when one of those steps was accepted (200 or 202) or, failing
    // both, the overview itself can be read. Never raises.
    QCoro::Task<bool> refreshSessionOverview(QString sessionId, QString token);
    QCoro::Task<bool> refreshSessionOverview(QString sessionId);

    // Sends a support message or a reply rating ("/sendUserFeedback"); the
    // rated reply's id goes as "messageId" (null without one). Texts travel
    // only in the body. Never raises.
    QCoro::Task<SupportAndFeedbackResponse> supportAndFeedback(QString category, QString feedback, QString token,
                                                               QString userId,
                                                               std::optional<QString> messageId = std::nullopt);
    // The same with the stored token (the empty one, which the backend
    // refuses, when none is stored).
    QCoro::Task<SupportAndFeedbackResponse> supportAndFeedback(QString category, QString feedback, QString userId,
                                                               std::optional<QString> messageId);

    // True when the token must not be sent (expired, or not a readable JWT).
    [[nodiscard]] bool isTokenExpired(const QString &token) const;
    // A renewed token, stored for later requests; empty when none can be had.
    QCoro::Task<QString> createNewToken();
    // Sends the person to the sign-in screen, clearing the navigation stack.
    void navigateToAuthScreen();

    // The text a failed request shows: socket failures read "Something went
    // wrong please try again later.", HTTP and format failures their own
    // message, anything else "An unknown error occurred: " and its text.
    [[nodiscard]] static QString failureText(std::exception_ptr failure);

    // Toast texts the past-session screens share.
    static inline const QString kNoInternet = QStringLiteral("No Internet Connection");
    static inline const QString kSessionExpired = QStringLiteral(
        "Your session has expired. Please login again to continue.");
    // What a support message shows when the answer could not be read (a
    // refusal without an "error" text, a page that is no JSON).
    static inline const QString kSupportNotSent = QStringLiteral(
        "Your message could not be sent. Please try again later.");
    // A support message whose connection failed although the device is
    // online: the service, not the person's network, is out of reach.
    static inline const QString kSupportUnreachable = QStringLiteral(
        "Could not reach Tovana's servers, so your message was not sent. It is still here: try again in a moment.");
    // A support message not sent because the device has no network.
    static inline const QString kSupportOffline = QStringLiteral(
        "No internet connection, so your message was not sent. It is still here: send it once you are online.");

private:
    // The token to send, renewed when needed; empty when none can be had.
    QCoro::Task<QString> usableToken(QString token);
    QCoro::Task<bool> isOnline();
    void toast(const QString &message);

    AppServices &_services;
    // Tells a coroutine that resumes after these requests went.
    QObject _context;
};

} // namespace tovana
