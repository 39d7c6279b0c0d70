/*
 * Measures the main thread's CPU time for streaming one chat answer, and whether that cost grows
 * with the length of the conversation. main() warms up once, then runs streamInto() with 10 and
 * with 2,000 bubbles in alternation, averages the figures and compares the two per-token times.
 * Each run builds its own state and list model, opens a stream on the last, still empty answer and
 * plays phases, thinking text and tokens into its manager. It ends once the model shows the
 * finished answer, so the path from incoming text to list row is covered.
 */
#include "chat/answer_stream_controller.h"
#include "chat/chat_home_state.h"
#include "chat/chat_message_list_model.h"
#include "chat/chat_sse_manager.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

constexpr int kTokens = 2000;

// Time this thread spent working; waits for the clock are not counted.
qint64 threadNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // The cast comes before the multiplication so that the product is 64-bit. Only differences
    // between two readings mean anything.
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

QJsonObject phase(const QString &name, const QString &status)
{
    return QJsonObject{{u"type"_s, u"phase"_s},
                       {u"phase"_s, name},
                       {u"status"_s, status},
                       {u"title"_s, name},
                       {u"description"_s, name}};
}

ChatDisplayMessagesResponse personBubble(quint64 id, int turn)
{
    ChatDisplayMessagesResponse b;
    b.bubbleId = id;
    b.messageText = u"Question number %1 about sleeping better"_s.arg(turn);
    b.timestamp = 1'760'000'000'000.0 + double(turn) * 60'000;
    return b;
}

ChatDisplayMessagesResponse answerBubble(quint64 id, int turn)
{
    ChatDisplayMessagesResponse b;
    b.bubbleId = id;
    b.messageText = QString();
    b.responseText = u"Answer %1. A short walk in the evening helps. **Naming** one feeling makes space. "
                     u"Try it tonight and tell me how it went."_s.arg(turn);
    b.status = u"success"_s;
    b.hasAnimated = true;
    return b;
}

struct Figures
{
    double perTokenUs = 0;
    double completionMs = 0;
};

// Everything the main thread does for one streamed answer: the phase and
// thinking reports, every token, and the completion with its list update.
Figures streamInto(int bubbles)
{
    ChatHomeState state;
    ChatMessageListModel model;
    // Ids far from the ones the state hands out itself.
    quint64 id = 1'000'000'000ULL * quint64(bubbles);
    QList<ChatDisplayMessagesResponse> conversation;
    // Even turns are questions, odd ones answers. With 10 bubbles the history takes ids
    // 10,000,000,001 to 10,000,000,010, the new question ends in 11 and the waiting answer in 12.
    for (int i = 0; i < bubbles; ++i)
        conversation.append(i % 2 ? answerBubble(++id, i) : personBubble(++id, i));
    conversation.append(personBubble(++id, bubbles));
    auto waiting = answerBubble(++id, bubbles);
    waiting.responseText = QString();
    waiting.status = u"processing"_s;
    conversation.append(waiting);
    state.replaceMessages(conversation);
    model.setState(&state);

    // The id still holds the waiting answer's value here; another ++id before this line would open
    // the stream on a different bubble.
    auto manager = state.answerStream()->openStream(id);
    static const QStringList words{u"Sometimes "_s, u"the "_s,    u"quiet "_s,   u"evening "_s, u"walk "_s,
                                   u"helps, "_s,    u"and "_s,    u"naming "_s,  u"one "_s,     u"feeling "_s,
                                   u"makes "_s,     u"space. "_s, u"**Try** "_s, u"it "_s,      u"tonight. "_s};

    const qint64 started = threadNs();
    Q_EMIT manager->phaseReceived(phase(u"understanding"_s, u"running"_s));
    manager->handleText(u"<thinking>"_s);
    manager->handleText(u"Answer warmly and ask one open question."_s);
    manager->handleText(u"</thinking>"_s);
    Q_EMIT manager->phaseReceived(phase(u"understanding"_s, u"completed"_s));
    Q_EMIT manager->phaseReceived(phase(u"responding"_s, u"running"_s));
    for (int i = 0; i < kTokens; ++i) {
        manager->handleText(words.at(i % words.size()));
        // Work queued by a token runs before the next one arrives, so its cost falls inside the
        // measured span.
        QCoreApplication::processEvents();
    }
    Q_EMIT manager->phaseReceived(phase(u"responding"_s, u"completed"_s));
    const qint64 streamed = threadNs();
    // The completion hands out the speech chunks with short pauses on the
    // clock; wait for the finished answer in the list.
    const int last = model.rowCount() - 1;
    QEventLoop loop;
    const auto finished = [&] { return model.row(last).assistantContent == u"rendered"_s; };
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &loop, [&] {
        if (finished())
            loop.quit();
    });
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    manager->handleDone();
    // handleDone() may finish the answer before it returns. The quit() would then come before
    // exec() and be lost, and the loop would sit until the 10 s timeout.
    if (!finished())
        loop.exec();
    // The total spans phases, tokens and completion: 50 ms over 2,000 tokens gives 25 us per
    // token.
    const qint64 total = threadNs() - started;
    if (!finished())
        std::fprintf(stderr, "the answer was not shown as finished\n");
    state.dispose();
    return {double(total) / 1000.0 / kTokens, double(threadNs() - streamed) / 1e6};
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"tovana.*.debug=false\ntovana.*.warning=false"_s);

    streamInto(10); // warm-up
    Figures small, large;
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        const auto s = streamInto(10);
        const auto l = streamInto(2000);
        // Adding a fifth of each round's figure leaves the mean after five rounds.
        small.perTokenUs += s.perTokenUs / kRounds;
        small.completionMs += s.completionMs / kRounds;
        large.perTokenUs += l.perTokenUs / kRounds;
        large.completionMs += l.completionMs / kRounds;
    }
    // For example, 33 us against 30 us gives 1.10, which meets the aim. The exit code is 0 either
    // way.
    const double ratio = large.perTokenUs / small.perTokenUs;
    std::printf("tokens per answer:          %d\n", kTokens);
    std::printf("time per token, 10 bubbles:    %.1f us (completion %.2f ms)\n", small.perTokenUs, small.completionMs);
    std::printf("time per token, 2,000 bubbles: %.1f us (completion %.2f ms)\n", large.perTokenUs, large.completionMs);
    std::printf("ratio 2,000 / 10:           %.2f\n", ratio);
    std::printf("aim:                        under 1.2: %s\n", ratio < 1.2 ? "met" : "NOT met");
    return 0;
}
