/*
 * Checks the rule that decides whether live effects may run, given a graphics API and a device
 * name. Each data row goes through the two free functions first and then through a SceneRenderer
 * told the same pair, so the class and the functions are held to the same answers. The renderer is
 * new for each row, so the one change signal counted at the end can only come from that row's
 * device.
 */
#include "design/scene_renderer.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using Api = QSGRendererInterface::GraphicsApi;

class TestSceneRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void liveEffectsOnlyOnARealGpu_data()
    {
        QTest::addColumn<Api>("api");
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<bool>("software");
        QTest::addColumn<bool>("live");
        QTest::newRow("llvmpipe through OpenGL")
            << Api::OpenGL << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true << false;
        QTest::newRow("softpipe") << Api::OpenGL << QByteArray("softpipe") << true << false;
        QTest::newRow("lavapipe through Vulkan")
            << Api::Vulkan << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true << false;
        QTest::newRow("Mesa's generic name") << Api::OpenGL << QByteArray("Mesa X11 swrast") << true << false;
        QTest::newRow("SwiftShader") << Api::Vulkan << QByteArray("SwiftShader Device (Subzero)") << true << false;
        QTest::newRow("Windows without a driver")
            << Api::Direct3D11 << QByteArray("Microsoft Basic Render Driver") << true << false;
        // Here the API alone rules out live effects: the empty name is not taken for a software
        // rasteriser, so the software column stays false.
        QTest::newRow("software scene graph") << Api::Software << QByteArray() << false << false;
        QTest::newRow("Intel GPU") << Api::OpenGL << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false
                                   << true;
        QTest::newRow("AMD GPU") << Api::Vulkan << QByteArray("AMD Radeon RX 6600 (RADV NAVI23)") << false << true;
        // With a hardware API, an empty name is treated as a real GPU and live effects stay on.
        QTest::newRow("name not read") << Api::OpenGL << QByteArray() << false << true;
    }
    void liveEffectsOnlyOnARealGpu()
    {
        QFETCH(Api, api);
        QFETCH(QByteArray, device);
        QFETCH(bool, software);
        QFETCH(bool, live);
        QCOMPARE(isSoftwareRasteriser(device), software);
        QCOMPARE(liveEffectsAllowed(api, device), live);

        SceneRenderer renderer;
        QSignalSpy changed(&renderer, &SceneRenderer::changed);
        renderer.setDevice(api, device);
        QCOMPARE(renderer.liveEffects(), live);
        // The renderer also counts the software scene graph as software rasterised, which the name
        // alone cannot show, so that row expects true here.
        QCOMPARE(renderer.isSoftwareRasterised(), software || api == Api::Software);
        // The renderer starts flat, so learning the device is always news.
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSceneRenderer)
#include "tst_scene_renderer.moc"
