#include "chat/chat_sse_manager.h"
#include "standin_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

constexpr int kTokens = 4000;
constexpr int kEventsPerChunk = 40; // what one network read typically carries

QByteArray answerStream()
{
    static const QStringList words{u"Sometimes "_s, u"the "_s,    u"quiet "_s,   u"evening "_s, u"walk "_s,
                                   u"helps, "_s,    u"and "_s,    u"naming "_s,  u"one "_s,     u"feeling "_s,
                                   u"makes "_s,     u"space. "_s, u"**Try** "_s, u"it "_s,      u"tonight. "_s};
    QByteArray out = "event: phase\ndata: {\"phase\":\"responding\",\"status\":\"running\"}\n\n";
    for (int i = 0; i < kTokens; ++i) {
        out += "data: "
               + QJsonDocument(QJsonObject{{u"token"_s, words[i % words.size()]}}).toJson(QJsonDocument::Compact)
               + "\n\n";
    }
    out += "data: [DONE]\n\n";
    return out;
}

// Takes its own copy to sort, so the caller's order stays. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Log output during the stream would be counted in the gaps, so these categories are silenced
    // before anything runs.
    QLoggingCategory::setFilterRules(u"tovana.*.debug=false\ntovana.*.warning=false"_s);

    standin::StandinBackend backend;
    if (!backend.listen(0))
        return 1;

    // Cut the stream into network-sized pieces, each ending mid-line.
    const auto stream = answerStream();
    standin::Response response;
    response.withHeader("Content-Type", "text/event-stream");
    // 4000 / 40 makes 100 the divisor, so a piece holds roughly 40 events. The extra 7 bytes move
    // the cuts off an even division of the stream.
    const qsizetype piece = qsizetype(stream.size() / (kTokens / kEventsPerChunk)) + 7;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        response.chunks.append(standin::Chunk{stream.mid(at, piece), 0});
    backend.http().script("POST", u"/bench"_s, response);

    QElapsedTimer clock;
    std::vector<qint64> stamps;
    // Room for every token up front, so that push_back does not reallocate in the middle of a
    // measurement.
    stamps.reserve(kTokens + 8);
    int chunks = 0;
    bool finished = false;
    qint64 totalNs = 0;

    auto manager = ChatSSEManager::create();
    QObject::connect(manager.get(), &ChatSSEManager::completed, &app, [&] {
        totalNs = clock.nsecsElapsed();
        finished = true;
        app.quit();
    });
    QObject::connect(manager.get(), &ChatSSEManager::failed, &app, [&](const StreamError &error) {
        std::fprintf(stderr, "stream failed: %s\n", qPrintable(error.text()));
        app.exit(1);
    });
    QObject::connect(manager.get(), &ChatSSEManager::textChunkReady, &app, [&] { ++chunks; });
    QObject::connect(manager.get(), &ChatSSEManager::textUpdated, &app,
                     [&] { stamps.push_back(clock.nsecsElapsed()); });

    // Runs once the event loop has started. The clock starts right before the request, so the
    // total includes connecting and the wait for the first piece.
    QTimer::singleShot(0, &app, [&] {
        clock.start();
        manager->startStreaming(u"{}"_s, {}, backend.origin() + u"/bench"_s);
    });
    QTimer::singleShot(60'000, &app, [&] { app.exit(2); });
    const int rc = app.exec();
    // Without completion the code tells why: 1 for a failed stream, 2 for the 60 second limit, 3
    // if the loop ended with 0 anyway.
    if (!finished)
        return rc ? rc : 3;

    // Gaps between successive events of one network read are the work per
    // event; gaps across reads also hold the wait for the next read.
    std::vector<double> gapsUs;
    for (size_t i = 1; i < stamps.size(); ++i)
        gapsUs.push_back(double(stamps[i] - stamps[i - 1]) / 1000.0);
    const double medianUs = median(gapsUs);
    std::vector<double> sorted = gapsUs;
    std::sort(sorted.begin(), sorted.end());
    // Multiplying before dividing keeps the index whole and below the size: 3999 gaps give index
    // 3599.
    const double p90Us = sorted.empty() ? 0 : sorted[sorted.size() * 9 / 10];

    std::printf("events:               %zu text events, %d speech chunks\n", stamps.size(), chunks);
    std::printf("time per event:       median %.1f us, p90 %.1f us\n", medianUs, p90Us);
    std::printf("total (request->done): %.1f ms\n", double(totalNs) / 1e6);
    std::printf("aim:                  median under 50 us: %s\n", medianUs < 50.0 ? "met" : "NOT met");
    return 0;
}
