// A painted video tile draws no more often than the video's rate, whatever
// the rate its frames arrive at.
#include "design/painted_video_surface.h"

#include "manual_clock.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>

using namespace tovana;
using namespace tovana::test;

class TestVideoPacing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Frames arrive at these times (ms); each row says how many were drawn
    // by the end and when the last drawing happened.
    void framesAreCoalescedToTheVideoRate_data()
    {
        QTest::addColumn<QList<qint64>>("arrivals");
        QTest::addColumn<int>("drawn");
        QTest::addColumn<qint64>("lastDrawnAt");
        QTest::newRow("one frame, at once") << QList<qint64>{0} << 1 << qint64(0);
        QTest::newRow("at the video's rate, each at once") << QList<qint64>{0, 34, 68, 102} << 4 << qint64(102);
        // Two tiles' worth of frames: the later ones wait for the interval and
        // only the latest of them is drawn.
        QTest::newRow("a burst waits for the interval") << QList<qint64>{0, 5, 10, 20} << 2 << qint64(33);
        QTest::newRow("one early frame waits its remainder") << QList<qint64>{0, 40, 50} << 3 << qint64(73);
        // 63 frames in a second: drawn every 33 ms, the last one after its wait.
        QTest::newRow("sixty a second draw thirty") << [] {
            QList<qint64> at;
            for (qint64 t = 0; t < 1000; t += 1000 / 60)
                at << t;
            return at;
        }() << 32 << qint64(1023);
    }
    void framesAreCoalescedToTheVideoRate()
    {
        QFETCH(QList<qint64>, arrivals);
        QFETCH(int, drawn);
        QFETCH(qint64, lastDrawnAt);
        ManualClockGuard clock;
        const qint64 start = clock->nowMs();
        PaintedVideoSurface surface;
        qint64 at = 0;
        qint64 lastDrawn = -1;
        int seen = 0;
        const auto follow = [&](qint64 until) {
            while (at < until) {
                clock->advance(1);
                ++at;
                if (surface.presentedFrames() != seen) {
                    seen = surface.presentedFrames();
                    lastDrawn = clock->nowMs() - start;
                }
            }
        };
        for (const qint64 arrival : arrivals) {
            follow(arrival);
            // Each arrival is a new frame: the sink passes on only a change.
            surface.videoSink()->setVideoFrame(
                QVideoFrame(QVideoFrameFormat(QSize(4, 4), QVideoFrameFormat::Format_RGBA8888)));
            if (surface.presentedFrames() != seen) {
                seen = surface.presentedFrames();
                lastDrawn = clock->nowMs() - start;
            }
        }
        follow(at + 200);
        QCOMPARE(surface.presentedFrames(), drawn);
        QCOMPARE(lastDrawn, lastDrawnAt);
    }

    // A square picture in a wide tile: covering crops it to the tile's
    // width (top and bottom cut), fitting shows it whole with black beside.
    void coverOrFit_data()
    {
        QTest::addColumn<bool>("fit");
        QTest::newRow("cover") << false;
        QTest::newRow("fit") << true;
    }
    void coverOrFit()
    {
        QFETCH(bool, fit);
        ManualClockGuard clock;
        PaintedVideoSurface surface;
        surface.setFit(fit);
        surface.setSize(QSizeF(192, 108));
        QVideoFrame frame(QVideoFrameFormat(QSize(8, 8), QVideoFrameFormat::Format_RGBA8888));
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        std::fill_n(frame.bits(0), frame.mappedBytes(0), uchar(0xff));
        frame.unmap();
        surface.videoSink()->setVideoFrame(frame);
        QCOMPARE(surface.presentedFrames(), 1);
        QImage canvas(192, 108, QImage::Format_ARGB32);
        canvas.fill(Qt::red);
        QPainter painter(&canvas);
        surface.paint(&painter);
        painter.end();
        QCOMPARE(canvas.pixelColor(96, 54), QColor(Qt::white));
        // The sides: picture when covering, black when fitting.
        QCOMPARE(canvas.pixelColor(4, 54), fit ? QColor(Qt::black) : QColor(Qt::white));
        QCOMPARE(canvas.pixelColor(187, 54), fit ? QColor(Qt::black) : QColor(Qt::white));
        // The whole height is picture either way.
        QCOMPARE(canvas.pixelColor(96, 1), QColor(Qt::white));
    }
};

QTEST_MAIN(TestVideoPacing)
#include "tst_video_pacing.moc"
