// Times the sentence splitter on a 100 KB answer and on 2 KB answers, with a
// cold cache each time. A 2 KB answer must split well within one frame.
// Then the worst case of hostile text next to ordinary text of the same size:
// words followed by many apostrophes, split whole and streamed piece by
// piece (aim: within twice the ordinary time).
#include "voice/chat_text_rendering_service.h"
#include "voice/sentence_stream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// An answer with the shapes the splitter meets: prose, quotes, abbreviations,
// curly punctuation, bullet and numbered lists, and long unpunctuated runs.
QString answerOfSize(qsizetype bytes)
{
    const QStringList blocks{
        u"That sounds like a lot to carry. Mr. Lee said it well: \u201Cone step at a time.\u201D What part feels heaviest right now? "_s,
        u"Here are a few things that might help:\n- take a short walk\n- write down three small wins\n- call someone you trust\n\n"_s,
        u"1. Breathe in for four counts\n2. Hold for four\n3. Breathe out slowly\n\n"_s,
        u"It's okay to feel unsure\u2014most people do, e.g. when starting something new, etc. You're not alone in this\u2026 "_s,
        u"and sometimes the thoughts just keep going and going without a pause because the mind wants to solve everything "
        u"at once even when there is nothing more to be done today and rest would serve you better than another plan "_s,
        u"He said 'Stop. Now.' Then he left. (It was a long day.) "_s,
    };
    QString text;
    for (int i = 0; text.toUtf8().size() < bytes; ++i)
        text += blocks[i % blocks.size()];
    return text;
}

// Fifty sentences of a word followed by many apostrophes, about 1.7 KB.
QString apostropheAnswer(int sentences)
{
    QString text;
    for (int i = 0; i < sentences; ++i)
        text += u"Don't stop"_s + QString(22, u'\'') + u" now. "_s;
    return text;
}

// The slowest of several cold splits.
double worstSplitMs(const QString &text, int rounds)
{
    double worst = 0;
    for (int r = 0; r < rounds; ++r) {
        tovana::ChatTextRenderingService service;
        QElapsedTimer timer;
        timer.start();
        const QStringList sentences = service.parseSentences(text);
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        if (sentences.isEmpty())
            qFatal("no sentences");
    }
    return worst;
}

struct StreamCost
{
    double totalMs = 0;
    double worstPieceMs = 0;
};

// Streams the text in pieces of four characters, splitting after each as the
// chat screen does, and keeps the slowest of several rounds.
StreamCost streamedMs(const QString &text, int rounds)
{
    StreamCost worst;
    for (int r = 0; r < rounds; ++r) {
        StreamCost cost;
        tovana::SentenceStream stream;
        for (qsizetype at = 0; at < text.size(); at += 4) {
            QElapsedTimer timer;
            timer.start();
            stream.append(QStringView(text).sliced(at, std::min<qsizetype>(4, text.size() - at)));
            if (stream.sentences().isEmpty())
                qFatal("no sentences");
            const double ms = timer.nsecsElapsed() / 1e6;
            cost.totalMs += ms;
            cost.worstPieceMs = std::max(cost.worstPieceMs, ms);
        }
        worst.totalMs = std::max(worst.totalMs, cost.totalMs);
        worst.worstPieceMs = std::max(worst.worstPieceMs, cost.worstPieceMs);
    }
    return worst;
}

QString ms(double value)
{
    return QString::number(value, 'f', 3) + u" ms"_s;
}

double splitMs(const QString &text, int rounds)
{
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        tovana::ChatTextRenderingService service;
        QElapsedTimer timer;
        timer.start();
        const QStringList sentences = service.parseSentences(text);
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        if (sentences.isEmpty())
            qFatal("no sentences");
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    const QString large = answerOfSize(100 * 1024);
    const QString small = answerOfSize(2 * 1024);
    const double largeMs = splitMs(large, 5);
    const double smallMs = splitMs(small, 50);

    tovana::ChatTextRenderingService service;
    const int sentenceCount = int(service.parseSentences(large).size());
    QElapsedTimer cached;
    cached.start();
    service.parseSentences(large);
    const double cachedMs = cached.nsecsElapsed() / 1e6;

    out << "sentence split, 100 KB answer: " << QString::number(largeMs, 'f', 3) << " ms (" << sentenceCount
        << " sentences)\n";
    out << "sentence split, per 2 KB of it: " << QString::number(largeMs / 50.0, 'f', 3) << " ms\n";
    out << "sentence split, 2 KB answer:   " << QString::number(smallMs, 'f', 3) << " ms (budget 16 ms)\n";
    out << "sentence split, cached lookup:  " << QString::number(cachedMs, 'f', 3) << " ms\n";

    const QString hostile = apostropheAnswer(50);
    const QString ordinary = answerOfSize(hostile.toUtf8().size());
    const double hostileMs = worstSplitMs(hostile, 20);
    const double ordinaryMs = worstSplitMs(ordinary, 20);
    out << "\nworst case, whole split (" << hostile.toUtf8().size() << " bytes):\n";
    out << "  apostrophes: " << ms(hostileMs) << "   ordinary: " << ms(ordinaryMs) << "   ratio "
        << QString::number(hostileMs / ordinaryMs, 'f', 2) << "x\n";

    const QString hostileStream = hostile.left(680);
    const QString ordinaryStream = ordinary.left(680);
    const auto hostileCost = streamedMs(hostileStream, 10);
    const auto ordinaryCost = streamedMs(ordinaryStream, 10);
    out << "worst case, streamed in pieces of 4 (680 characters):\n";
    out << "  apostrophes: " << ms(hostileCost.totalMs) << " in all, " << ms(hostileCost.worstPieceMs)
        << " for the slowest piece\n";
    out << "  ordinary:    " << ms(ordinaryCost.totalMs) << " in all, " << ms(ordinaryCost.worstPieceMs)
        << " for the slowest piece   ratio " << QString::number(hostileCost.totalMs / ordinaryCost.totalMs, 'f', 2)
        << "x\n";

    const QString longStream = answerOfSize(100 * 1024);
    const auto longCost = streamedMs(longStream, 1);
    out << "streamed 100 KB answer: " << ms(longCost.totalMs) << " in all, " << ms(longCost.worstPieceMs)
        << " for the slowest piece\n";
    return 0;
}
