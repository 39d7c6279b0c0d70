/*
 * Checks how an answer bubble is drawn, from the choice of a mode to the timing of the sentence
 * reveal. Two tests fill a ChatMessageRendererWidget by hand and look at what build() picks. The
 * others go through ChatRenderingIntegrationService: draw() makes one build, the event loop then
 * runs what the build put off, and advance() moves the virtual clock so that timed steps happen.
 * The messages, the reveal manager and the recorded signals are members that init() resets for
 * every test and data row.
 */
#include "chat/chat_message_renderer_widget.h"
#include "chat/chat_rendering_integration_service.h"
#include "manual_clock.h"

#include "voice/chat_text_rendering_service.h"
#include "voice/progressive_text_reveal_manager.h"
#include "voice/sentence_reveal_controller.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using Mode = ChatMessageRendering::Mode;

namespace {

// Five written sentences, which the splitter turns into three pieces. The visible counts below
// rest on that three, so a change to this text can break them.
const QString kAnswer = u"The sky looks blue because of scattering. Short waves scatter more than long ones. "
                        "That is why sunsets turn red. Clouds stay white because their drops scatter every colour. "
                        "The same happens with milk."_s;

// An answer bubble: the person's side is left empty, so the renderer has only the response to
// draw.
ChatDisplayMessagesResponse answer(const QString &text, const QString &status = u"success"_s)
{
    ChatDisplayMessagesResponse b;
    b.messageText = QString();
    b.responseText = text;
    b.status = status;
    return b;
}

} // namespace

class TestAnswerRendering : public QObject
{
    Q_OBJECT

    std::unique_ptr<ManualClockGuard> _clock;
    // Services get this as a raw pointer. They are locals of the tests, so they are gone before
    // cleanup() resets it.
    std::unique_ptr<ProgressiveTextRevealManager> _reveal;
    QList<ChatDisplayMessagesResponse> _messages;
    bool _narration = true;
    int _updates = 0;
    QList<int> _scrolls;
    // Stays empty until the service reports the option, so a test can tell "not reported" from
    // false.
    std::optional<bool> _forwardedProgressive;

    // Reads _messages and _narration, so a test sets both before calling this. The signals are
    // connected before initialize(), so anything it emits is recorded too.
    std::unique_ptr<ChatRenderingIntegrationService> makeService()
    {
        auto service = std::make_unique<ChatRenderingIntegrationService>(_messages, _reveal.get());
        service->setNarrationOn(_narration);
        QObject::connect(service.get(), &ChatRenderingIntegrationService::progressiveRevealOptionChanged, this,
                         [this](bool progressive) { _forwardedProgressive = progressive; });
        QObject::connect(service.get(), &ChatRenderingIntegrationService::progressiveRevealAdvanced, this,
                         [this](quint64 id) { _scrolls.append(int(id)); });
        QObject::connect(service.get(), &ChatRenderingIntegrationService::updated, this, [this] { ++_updates; });
        service->initialize();
        return service;
    }

    // Reveal state is keyed by the bubble id; here each bubble's id is its
    // position.
    ChatMessageRendering draw(ChatRenderingIntegrationService &service, int index,
                              const SentenceRevealController *controller = nullptr)
    {
        // Done on every draw, because tests replace and extend the list. Bubble 0 is therefore the
        // one that _reveal->getSentences(0) speaks of.
        for (int i = 0; i < _messages.size(); ++i)
            _messages[i].bubbleId = quint64(i);
        return service.buildMessageContent(_messages.at(index), index, false, controller, true).build();
    }

    // Moves in steps of 50 ms and runs the event loop after each, so that a timer started by an
    // earlier timer still gets its turn at about the right moment. advance(900) makes 18 steps; a
    // value that is no multiple of 50 is rounded up, so 120 would move 150 ms.
    void advance(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += 50) {
            (*_clock)->advance(50);
            QCoreApplication::processEvents();
        }
    }

private Q_SLOTS:
    void init()
    {
        _clock = std::make_unique<ManualClockGuard>();
        _reveal = std::make_unique<ProgressiveTextRevealManager>();
        // An empty handler, so revealing a sentence asks no device for haptic feedback.
        _reveal->setHapticHandler([] {});
        _messages.clear();
        _narration = true;
        _updates = 0;
        _scrolls.clear();
        _forwardedProgressive.reset();
    }
    void cleanup()
    {
        // The manager goes first, while the virtual clock it ran on is still in place.
        _reveal.reset();
        _clock.reset();
    }

    void decisionTable_data()
    {
        // Each row describes one state of the widget and the mode it must lead to. Several rows
        // set more than one reason at once; they fix which reason wins.
        QTest::addColumn<QString>("personText");
        QTest::addColumn<QString>("responseText");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("revealVisible"); // -1: no narration-driven reveal
        QTest::addColumn<bool>("progressiveOn");
        QTest::addColumn<int>("progressiveVisible"); // -1: not registered
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("visible");

        // The person's text wins even though an answer and a running reveal are given as well. The
        // visible count stays 0 because this mode shows no sentence list.
        QTest::newRow("person's text") << u"hi"_s << kAnswer << u"success"_s << 2 << false << -1 << false
                                       << Mode::SimpleText << 0;
        QTest::newRow("no answer") << QString() << QString() << u"success"_s << -1 << false << -1 << false
                                   << Mode::Empty << 0;
        // Nothing is left once the thinking part is cut out, so this counts as no answer.
        QTest::newRow("thinking only") << QString() << u"<thinking>hmm</thinking>"_s << u"success"_s << -1 << false
                                       << -1 << false << Mode::Empty << 0;
        // A processing status outranks a reveal that already has two sentences to show.
        QTest::newRow("processing") << QString() << u"Partial"_s << u"processing"_s << 2 << false << -1 << false
                                    << Mode::Processing << 0;
        QTest::newRow("narration reveal, 2 of 3")
            << QString() << kAnswer << u"success"_s << 2 << false << -1 << false << Mode::RevealedSentences << 2;
        QTest::newRow("narration reveal, complete")
            << QString() << kAnswer << u"success"_s << 3 << false << -1 << false << Mode::RevealedSentences << 3;
        // The two reveals carry different counts, 1 and 3, so the result shows which of them was
        // used.
        QTest::newRow("narration reveal wins over progressive")
            << QString() << kAnswer << u"success"_s << 1 << true << 3 << false << Mode::RevealedSentences << 1;
        QTest::newRow("progressive") << QString() << kAnswer << u"success"_s << -1 << true << 2 << false
                                     << Mode::ProgressiveSentences << 2;
        // Registered with 0 visible is not the same as unregistered: the bubble stays empty
        // instead of falling back to the full text, as the history row does.
        QTest::newRow("progressive, none shown yet")
            << QString() << kAnswer << u"success"_s << -1 << true << 0 << false << Mode::Empty << 0;
        // Three sentences are registered, but with the option off they are ignored and the whole
        // text is drawn.
        QTest::newRow("progressive switched off")
            << QString() << kAnswer << u"success"_s << -1 << false << 3 << false << Mode::PlainText << 0;
        QTest::newRow("history") << QString() << kAnswer << u"success"_s << -1 << false << -1 << false
                                 << Mode::PlainText << 0;
        QTest::newRow("failed with text")
            << QString() << u"Connection error."_s << u"failed"_s << -1 << false << -1 << false << Mode::PlainText << 0;
        QTest::newRow("streaming cursor")
            << QString() << kAnswer << u"success"_s << -1 << false << -1 << true << Mode::StreamingText << 0;
    }
    void decisionTable()
    {
        QFETCH(QString, personText);
        QFETCH(QString, responseText);
        QFETCH(QString, status);
        QFETCH(int, revealVisible);
        QFETCH(bool, progressiveOn);
        QFETCH(int, progressiveVisible);
        QFETCH(bool, streaming);
        QFETCH(Mode, mode);
        QFETCH(int, visible);

        ChatMessageRendererWidget widget;
        widget.message = answer(responseText, status);
        widget.message.messageText = personText;
        widget.messageIndex = 1;
        // Split from kAnswer in every row, even where the row's own text is different; the reveal
        // fields only need some list of known length.
        const auto sentences = ChatTextRenderingService::instance().parseSentences(kAnswer);
        QCOMPARE(sentences.size(), 3);
        // A value of -1 leaves the widget's own defaults in place, while 0 and above switch the
        // reveal on with that many sentences showing.
        if (revealVisible >= 0) {
            widget.isRevealActive = true;
            widget.revealedSentences = sentences;
            widget.visibleSentenceCount = revealVisible;
        }
        widget.progressiveRevealEnabled = progressiveOn;
        if (progressiveVisible >= 0) {
            widget.progressiveRevealUsed = true;
            widget.progressiveSentences = sentences;
            widget.progressiveVisibleCount = progressiveVisible;
        }
        widget.isStreaming = streaming;
        widget.showStreamingCursor = streaming;

        const auto drawn = widget.build();
        QCOMPARE(drawn.mode, mode);
        QCOMPARE(drawn.visibleCount, visible);
        // Only these modes have a text worth checking beyond mode and count. The streaming cursor
        // is a block character at the end of the text.
        if (mode == Mode::SimpleText)
            QCOMPARE(drawn.text, personText);
        if (mode == Mode::StreamingText)
            QVERIFY(drawn.text.endsWith(QChar(0x258B)));
        if (mode == Mode::PlainText)
            QVERIFY(!drawn.text.contains(u"thinking"_s));
    }

    void historyDropsThinkingText()
    {
        // No reveal and no streaming flag is set, which is how a bubble from history arrives. Both
        // the tags and the words between them must go.
        ChatMessageRendererWidget widget;
        widget.message = answer(u"<thinking>Let me see.</thinking>Here you are."_s);
        const auto drawn = widget.build();
        QCOMPARE(drawn.mode, Mode::PlainText);
        QCOMPARE(drawn.text, u"Here you are."_s);
    }

    void narrationRevealShowsItsSentences()
    {
        // The builder reads the reveal controller of the screen.
        SentenceRevealController controller;
        // The question takes position 0 and the answer position 1, which matches the key 1 that
        // the reveal is started with below.
        _messages = {answer(u""_s), answer(kAnswer)};
        _messages[0].messageText = u"why blue?"_s;
        auto service = makeService();
        controller.startReveal(1, kAnswer, true);
        auto drawn = draw(*service, 1, &controller);
        QCOMPARE(drawn.mode, Mode::RevealedSentences);
        // A fresh reveal starts with its first sentence showing.
        QCOMPARE(drawn.visibleCount, 1);
        controller.revealAll(1);
        // Drawn again because a build is a snapshot: the earlier result does not follow the
        // controller.
        drawn = draw(*service, 1, &controller);
        QCOMPARE(drawn.mode, Mode::RevealedSentences);
        QCOMPARE(drawn.visibleCount, 3);
        controller.dispose();
    }

    void progressiveRevealRegistersAfterTheFrameAndAutoReveals()
    {
        _messages = {answer(kAnswer)};
        // False marks an answer that was not animated yet, which is one of the reasons to register
        // it.
        _messages[0].hasAnimated = false;
        auto service = makeService();
        // The first argument is the progressive option; the service passes it on through its
        // signal.
        service->updateDisplayOptions(true, false);
        QCOMPARE(_forwardedProgressive, std::optional<bool>(true));

        // Not during the build itself.
        auto drawn = draw(*service, 0);
        QVERIFY(!_reveal->getSentences(0));
        QCOMPARE(drawn.mode, Mode::PlainText);
        // Runs the registration that the build put off. Until then the full text was drawn as
        // plain text.
        QCoreApplication::processEvents();
        QCOMPARE(_reveal->getSentences(0)->size(), 3);
        QCOMPARE(_reveal->getVisibleSentenceCount(0), 1);
        drawn = draw(*service, 0);
        QCOMPARE(drawn.mode, Mode::ProgressiveSentences);
        QCOMPARE(drawn.visibleCount, 1);

        // One second later the auto-reveal starts; the second sentence
        // shows 2.5 s after registration.
        advance(900);
        // 900 ms after registration: the fallback is still waiting for its full second.
        QVERIFY(service->hasPendingFallback(0));
        QVERIFY(!_reveal->isAutoRevealRunning(0));
        advance(150);
        // 900 + 150 = 1050 ms, just past the second. The auto-reveal runs now, but it has not
        // shown anything new yet.
        QVERIFY(_reveal->isAutoRevealRunning(0));
        QCOMPARE(_reveal->getVisibleSentenceCount(0), 1);
        advance(1400);
        // 1050 + 1400 = 2450 ms, still short of 2.5 s.
        QCOMPARE(_reveal->getVisibleSentenceCount(0), 1);
        advance(150);
        // 2450 + 150 = 2600 ms, so the second sentence has appeared.
        QCOMPARE(_reveal->getVisibleSentenceCount(0), 2);
        QVERIFY(_scrolls.contains(0));
        QVERIFY(_updates > 0);
    }

    void registrationNeedsAReason_data()
    {
        // Two reasons are enough on their own: being the last bubble while narration is on, or an
        // answer marked as not yet animated.
        QTest::addColumn<bool>("isLast");
        QTest::addColumn<bool>("narration");
        QTest::addColumn<std::optional<bool>>("hasAnimated");
        QTest::addColumn<bool>("registers");
        // Already animated, so only the last place together with narration can cause the
        // registration.
        QTest::newRow("last, narrated") << true << true << std::optional<bool>(true) << true;
        QTest::newRow("last, silent, history") << true << false << std::optional<bool>(true) << false;
        QTest::newRow("older, new answer") << false << false << std::optional<bool>(false) << true;
        // An unset hasAnimated does not count as false, and narration alone does not help an older
        // bubble.
        QTest::newRow("older, history") << false << true << std::optional<bool>() << false;
    }
    void registrationNeedsAReason()
    {
        QFETCH(bool, isLast);
        QFETCH(bool, narration);
        QFETCH(std::optional<bool>, hasAnimated);
        QFETCH(bool, registers);
        // Must be set before makeService(), which hands it to the service.
        _narration = narration;
        _messages = {answer(kAnswer)};
        _messages[0].hasAnimated = hasAnimated;
        // A later bubble takes the last place away from the one under test.
        if (!isLast)
            _messages.append(answer(u"Later."_s));
        auto service = makeService();
        service->updateDisplayOptions(true, false);
        draw(*service, 0);
        QCoreApplication::processEvents();
        // Asked after the event loop ran, since registration does not happen during the build.
        QCOMPARE(_reveal->getSentences(0).has_value(), registers);
    }

    void growingAnswerIsSplitAgainEveryTenCharacters()
    {
        // 39 characters long. The next split is due at 49 characters, ten past the last split
        // text.
        const QString start = u"First sentence here. Second one follows"_s;
        _messages = {answer(start)};
        _messages[0].hasAnimated = false;
        auto service = makeService();
        service->updateDisplayOptions(true, false);
        draw(*service, 0);
        QCoreApplication::processEvents();
        // A copy, so the later comparison is with the sentences as they were first registered.
        const auto registered = *_reveal->getSentences(0);
        // The first build after registration splits again at once: same text,
        // same sentences.
        draw(*service, 0);
        QCOMPARE(*_reveal->getSentences(0), registered);
        QCOMPARE(service->lastSplitText(), start);

        _messages[0].responseText = start + u" and on."_s; // 8 more
        draw(*service, 0);
        _messages[0].responseText = start + u" and on.."_s; // 9 more
        draw(*service, 0);
        // Neither 47 nor 49 - 1 = 48 characters reach the limit, so the last split is still the
        // one of the bare start.
        QCOMPARE(service->lastSplitText(), start);
        _messages[0].responseText = start + u" and on..."_s; // 10 more
        draw(*service, 0);
        // 49 characters, exactly ten more: the limit itself already triggers the split.
        QCOMPARE(service->lastSplitText(), start + u" and on..."_s);
        // Counted from the last split, not from the start.
        _messages[0].responseText = start + u" and on... and"_s;
        draw(*service, 0);
        // The text now has 53 characters. That is 14 past the start but only 4 past the last
        // split, so counting from the start would have split here.
        QCOMPARE(service->lastSplitText(), start + u" and on..."_s);
    }

    void switchingProgressiveOffClearsEverything()
    {
        _messages = {answer(kAnswer)};
        _messages[0].hasAnimated = false;
        auto service = makeService();
        service->updateDisplayOptions(true, false);
        draw(*service, 0);
        QCoreApplication::processEvents();
        // Makes sure there is a waiting fallback to cancel; without it the checks after the switch
        // would prove nothing.
        QVERIFY(service->hasPendingFallback(0));
        const int updates = _updates;
        service->updateDisplayOptions(false, false);
        QVERIFY(!service->hasPendingFallback(0));
        QVERIFY(!_reveal->getSentences(0));
        // The screen has to be told to draw again, since its bubble goes back to plain text.
        QVERIFY(_updates > updates);
        // Well past the second at which the cancelled fallback would have started the auto-reveal.
        advance(3000);
        QVERIFY(!_reveal->isAutoRevealRunning(0));
        QCOMPARE(draw(*service, 0).mode, Mode::PlainText);

        // Unchanged options change nothing.
        const int settled = _updates;
        // The same values a second time: no signal, so no needless redraw.
        service->updateDisplayOptions(false, false);
        QCOMPARE(_updates, settled);
    }

    void disposedServiceStaysQuiet()
    {
        _messages = {answer(kAnswer)};
        _messages[0].hasAnimated = false;
        auto service = makeService();
        service->updateDisplayOptions(true, false);
        draw(*service, 0);
        // Disposed between the build and the event loop, while the put-off registration is still
        // queued.
        service->dispose();
        QCoreApplication::processEvents();
        const int updates = _updates;
        // The manager is still alive and is driven by hand, so it has something to report. The
        // disposed service must not pass that on as an update or a scroll.
        _reveal->initializeSentences(0, {u"One."_s, u"Two."_s});
        _reveal->startAutoReveal(0);
        advance(3000);
        QCOMPARE(_updates, updates);
        QVERIFY(_scrolls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAnswerRendering)
#include "tst_answer_rendering.moc"
