#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>

namespace tovana::standin {

// Past AI sessions and memories: each session's overview (a placeholder
// until it is regenerated), the wellbeing score, the regeneration steps, a
// session's messages, the canonical memories with their verdicts and the
// knowledge graph.
class PastSessionsArea : public RouteArea
{
public:
    explicit PastSessionsArea(StandinBackend &backend);

    // What the two regeneration steps answer (200, 202 or an error status).
    int summaryStatus = 202;
    int analyticsStatus = 202;
    // What the overview read answers when not 200 (0: answer normally).
    int overviewStatus = 0;
    // Sessions whose overview has been regenerated: they read as real
    // content from the next read on.
    QSet<QString> regenerated;
    // session id -> an overview a test set; wins over the generated ones.
    QHash<QString, QJsonObject> overviews;
    // session id -> its messages as the history route sends them, for
    // sessions the chat area holds no messages of.
    QHash<QString, QJsonArray> transcripts;
    // user id -> the wellbeing score.
    QHash<QString, QJsonObject> scores;

    // user id -> canonical memories (objects as the memories route sends them).
    QHash<QString, QJsonArray> memories;
    // Bodies of the verdicts and extraction requests received, in order.
    QList<QJsonObject> feedback;
    QList<QJsonObject> extractions;
    // What the graph route answers when not 200 (0: answer normally).
    int graphStatus = 0;
    // user id -> the graph's triplets.
    QHash<QString, QJsonArray> graphs;

    // A graph of `nodes` entities joined by `links` relations, the same for
    // the same numbers (the benchmark's large graph).
    [[nodiscard]] static QJsonArray generatedGraph(int nodes, int links);
    void seedLargeGraph(const QString &userId, int nodes, int links);

    // A session's messages as the history route's "messages" sends them: the
    // chat area's thread items of that session, else its transcript.
    [[nodiscard]] QJsonArray historyFor(const QString &userId, const QString &sessionId) const;
    // The demo person's conversation thread holds the seeded sessions, so a
    // past session can be continued in the chat.
    void seedChatThread();

private:
    [[nodiscard]] QJsonObject overviewFor(const QString &userId, const QString &sessionId) const;
    void seedDemo();
    static QJsonArray demoTranscript(int index);

    StandinBackend &_backend;
};

} // namespace tovana::standin
