// Renders each decoration of the waiting screen, and the searching state as
// a whole, at 1280x800 for a few seconds and prints the frame times (median,
// p95, max). Run under the software renderer, where every frame is painted
// on the CPU:  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
// bench_waiting_painters [seconds per case]

#include "design/frame_setup.h"
#include "test_backend.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct Case
{
    QString name;
    QByteArray qml;
};

double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size())));
    return values.at(index);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 3;
    tovana::test::FreshStores stores;
    tovana::test::TestBackend backend; // the searching page has nowhere to send otherwise
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    tovana::FrameSetup::initialize();

    const QList<Case> cases{
        {u"radial glow"_s, "import QtQuick\nimport Tovana.Design\nTvRadialGlow { }"},
        {u"particles"_s, "import QtQuick\nimport Tovana.App\nWaitingBackdrop { }"},
        {u"search orb"_s,
         "import QtQuick\nimport Tovana.App\nItem { SearchOrb { anchors.centerIn: parent; width: 220; height: 220 } }"},
        {u"searching state"_s,
         "import QtQuick\nimport Tovana.App\nMatchmakingWaitingScreen { mockMode: true; token: \"mock_token\" }"},
    };

    QTextStream out(stdout);
    out << "case, frames, median ms, p95 ms, max ms\n";
    for (const auto &c : cases) {
        QQuickWindow window;
        window.resize(1280, 800);
        QQmlComponent component(&engine);
        component.setData(c.qml, QUrl(u"qrc:/bench/case.qml"_s));
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item) {
            out << c.name << ": " << component.errorString() << "\n";
            return 1;
        }
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1280, 800));
        window.show();
        QList<double> frames;
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < seconds * 1000) {
            QElapsedTimer frame;
            frame.start();
            QCoreApplication::processEvents();
            const auto image = window.grabWindow();
            frames.append(double(frame.nsecsElapsed()) / 1e6);
            (void)image;
        }
        out << c.name << ", " << frames.size() << ", " << QString::number(percentile(frames, 0.5), 'f', 2) << ", "
            << QString::number(percentile(frames, 0.95), 'f', 2) << ", "
            << QString::number(percentile(frames, 1.0), 'f', 2) << "\n";
        out.flush();
        delete item;
    }
    return 0;
}
