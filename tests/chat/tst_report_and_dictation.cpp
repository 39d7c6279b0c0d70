#include "../foundation/account_fixture.h"

#include "chat/dictation_controller.h"
#include "chat/report_pop_up_controller.h"
#include "foundation/api_requests.h"
#include "foundation/toast_hub.h"
#include "platform/audio_session.h"
#include "platform/speech_recognizer.h"
#include "routes_account.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

// Lets a Response be stored in a test data column, as failedRatingAnswersError_data() does. The
// macro belongs at global scope, outside any namespace.
Q_DECLARE_METATYPE(tovana::standin::Response)

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Keeps the calls made to the audio session, in order.
class RecordingAudioSession final : public AudioSession
{
public:
    QCoro::Task<> configure(AudioSessionConfig config) override
    {
        // Only the category is kept; anything other than PlayAndRecord is logged as "playback".
        // Nothing is awaited in the body, so the call finishes without suspending.
        calls << (config.category == AudioSessionConfig::Category::PlayAndRecord ? u"record"_s : u"playback"_s);
        co_return;
    }
    QCoro::Task<> setActive(bool active) override
    {
        calls << (active ? u"active"_s : u"inactive"_s);
        co_return;
    }
    QStringList calls;
};

// Gives the first argument of each emission as text, in the order the signals came. The watched
// signal must carry at least one argument.
QStringList firstArguments(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

class TestReportAndDictation : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccountFixture> _f;
    // Shared with the services, so a test can script the recogniser and count its calls while the
    // controllers use the same object.
    std::shared_ptr<FakeSpeechRecognizer> _recognizer;
    std::shared_ptr<RecordingAudioSession> _session;

    AppServices &root() { return _f->services.root(); }
    RecordingAnalyticsSink &analytics() { return _f->services.analytics(); }
    standin::AccountArea &accountArea() { return *_f->backend->area<standin::AccountArea>(); }

    // Returns a controller that is wired to the services but not started. The caller still has to
    // call start() and settle() before the recogniser can be ready.
    std::unique_ptr<DictationController> field()
    {
        auto made = std::make_unique<DictationController>();
        made->setServices(&root());
        return made;
    }
    // Lets the field's awaited calls run; time moves only when a test says so.
    static void settle() { pumpIdle(); }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<AccountFixture>();
        _f->services.startAnalytics();
        _recognizer = std::make_shared<FakeSpeechRecognizer>();
        root().setSpeechRecognizer(_recognizer);
        _session = std::make_shared<RecordingAudioSession>();
        // The audio session is a global instance, not part of the fixture, so it has to be
        // replaced for each test and taken out again in cleanup().
        AudioSession::setInstance(_session);
    }
    void cleanup()
    {
        // Cleared first, so that no later code reaches this test's session through the global
        // instance.
        AudioSession::setInstance(nullptr);
        _f.reset();
        _recognizer.reset();
    }

    // ---- dictation field ----

    void counterText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << u"00:00"_s;
        QTest::newRow("nine") << 9 << u"00:09"_s;
        QTest::newRow("ten") << 10 << u"00:10"_s;
        // Seconds are not carried into minutes: 75 gives "00:75" and not "01:15". Below ten a zero
        // is added in front.
        QTest::newRow("no minutes") << 75 << u"00:75"_s;
    }
    void counterText()
    {
        QFETCH(int, seconds);
        // QTEST compares with the named column directly, so the expected text needs no QFETCH.
        QTEST(DictationController::counterTextFor(seconds), "text");
    }

    void dictationReplacesTheText()
    {
        auto dictation = field();
        QSignalSpy states(dictation.get(), &DictationController::listeningState);
        QSignalSpy texts(dictation.get(), &DictationController::textRecognized);
        dictation->start();
        settle();
        QVERIFY(dictation->recognizerReady());

        dictation->toggle();
        settle();
        QVERIFY(dictation->isListening());
        QCOMPARE(firstArguments(states), QStringList{u"start"_s});
        QCOMPARE(_recognizer->listens.size(), 1);
        const auto options = _recognizer->listens.first();
        QCOMPARE(options.localeId, u"en"_s);
        QVERIFY(options.partialResults);
        QVERIFY(!options.onDeviceOnly);
        QCOMPARE(options.listenForSeconds, 120);

        // The clock counts in milliseconds: 9'000 brings the counter to 9, and a further 1'000 to
        // 10, where the padding zero disappears.
        _f->clock->advance(9'000);
        QCOMPARE(dictation->counterText(), u"00:09"_s);
        _f->clock->advance(1'000);
        QCOMPARE(dictation->counterText(), u"00:10"_s);

        // Partial words, then the final ones, each with only a capital first letter.
        _recognizer->say(u"hello WORLD"_s);
        _recognizer->say(u"hello world, AGAIN"_s, true);
        // Each result carries the whole text so far and replaces the one before, so the final text
        // repeats "Hello world" and is not just the added words. Capitals inside the text are
        // lowered: "AGAIN" becomes "again".
        QCOMPARE(firstArguments(texts), (QStringList{u"Hello world"_s, u"Hello world, again"_s}));

        dictation->toggle();
        settle();
        QCOMPARE(firstArguments(states), (QStringList{u"start"_s, u"end"_s}));
        QVERIFY(!dictation->isListening());
        // Stopping sets the counter back at once, not only when the next dictation starts.
        QCOMPARE(dictation->counterText(), u"00:00"_s);
        QCOMPARE(_recognizer->stopCalls, 1);

        // A second dictation counts from zero again.
        dictation->toggle();
        settle();
        QCOMPARE(dictation->counterText(), u"00:00"_s);
        _f->clock->advance(2'000);
        QCOMPARE(dictation->counterText(), u"00:02"_s);
        dictation->close();
    }

    // Without a speech key the field does not pretend to record: it says
    // why dictation is unavailable, as push-to-talk does.
    void unavailableRecogniserSaysWhy_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("told");
        QTest::newRow("no key") << u"error_speech_key_missing"_s
                                << DictationController::unavailableText(u"error_speech_key_missing"_s);
        QTest::newRow("other") << QString() << DictationController::unavailableText(QString());
    }
    void unavailableRecogniserSaysWhy()
    {
        QFETCH(QString, error);
        QFETCH(QString, told);
        // Must be set before start(), because that is where the recogniser is initialised.
        _recognizer->initializeSucceeds = false;
        auto dictation = field();
        QSignalSpy states(dictation.get(), &DictationController::listeningState);
        QSignalSpy toasts(&root().toastHub(), &ToastHub::toastRequested);
        dictation->start();
        settle();
        // What the desktop recogniser reports when it finds no key.
        if (!error.isEmpty())
            Q_EMIT _recognizer->errorOccurred(error);
        QVERIFY(!dictation->recognizerReady());

        dictation->toggle();
        settle();
        QVERIFY(!dictation->isListening());
        // The "start" state is not announced, so a listener never sees a recording that has to be
        // taken back.
        QVERIFY(states.isEmpty());
        QVERIFY(_recognizer->listens.isEmpty());
        // Exactly one toast for start() and toggle() together, so the failed set-up and the tap
        // may not both tell the user.
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(0).toString(), told);
        // The expected text comes from the same function that the controller may use, so comparing
        // the two says little about the wording. This check and the next pin down what the user
        // must be able to read.
        QVERIFY(told.startsWith(u"Dictation is unavailable"_s));
        if (!error.isEmpty())
            QVERIFY(told.contains(u"key"_s));
    }

    // A recogniser that refuses to listen leaves the field idle, and says so.
    void refusedListeningReturnsToIdle()
    {
        _recognizer->listenSucceeds = false;
        auto dictation = field();
        QSignalSpy toasts(&root().toastHub(), &ToastHub::toastRequested);
        dictation->start();
        settle();
        // Has to be registered before the call that logs the warning. It also works as a check,
        // since the test fails if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, "The speech recogniser did not start");
        dictation->toggle();
        settle();
        QVERIFY(!dictation->isListening());
        _f->clock->advance(3'000);
        // Three seconds pass and the counter stays at zero, so the refused start left no timer
        // running.
        QCOMPARE(dictation->counterText(), u"00:00"_s);
        QCOMPARE(toasts.size(), 1);
    }

    void recogniserInitialisesOncePerProcess()
    {
        _recognizer->initializeSucceeds = false;
        auto first = field();
        first->start();
        settle();
        // A failed set-up is tried again by the next field, a success is not.
        _recognizer->initializeSucceeds = true;
        auto second = field();
        second->start();
        settle();
        auto third = field();
        third->start();
        settle();
        // The first field fails and counts 1, the second tries again and counts 2, and the third
        // finds the recogniser ready and adds nothing.
        QCOMPARE(_recognizer->initializeCalls, 2);
        QVERIFY(third->recognizerReady());
    }

    void closingWhileListeningStopsQuietly()
    {
        auto dictation = field();
        QSignalSpy states(dictation.get(), &DictationController::listeningState);
        QSignalSpy texts(dictation.get(), &DictationController::textRecognized);
        dictation->start();
        // Moves the clock past the delay of the audio session set-up, so that the steps waiting
        // behind it can run before the field starts listening.
        _f->clock->advance(DictationController::kAudioSessionSettleMs);
        settle();
        dictation->toggle();
        settle();
        dictation->close();
        settle();
        // Closing has a delay of its own. Without this step, calls waiting behind it would be
        // absent from the list compared at the end.
        _f->clock->advance(DictationController::kAudioRoutingSettleMs);
        settle();
        QCOMPARE(_recognizer->stopCalls, 1);
        // No "end" follows, unlike after a toggle: close() stops the recogniser but does not
        // announce it.
        QCOMPARE(firstArguments(states), QStringList{u"start"_s});
        // The value is not assumed to be zero after closing; what matters is that it no longer
        // moves.
        const int counted = dictation->seconds();
        _f->clock->advance(5'000);
        QCOMPARE(dictation->seconds(), counted);
        // Words arriving after the field went are nobody's.
        _recognizer->say(u"late"_s, true);
        QVERIFY(texts.isEmpty());
        // The session goes to recording and then back to playback, and it is not set inactive at
        // any point.
        QCOMPARE(_session->calls,
                 (QStringList{u"active"_s, u"record"_s, u"active"_s, u"active"_s, u"playback"_s, u"active"_s}));
    }

    // ---- reply rating popup ----

    void ratingSendsReasonAndText_data()
    {
        // Steps: "chip:N" taps reason N, "type:T" sets the typed text,
        // "dictate" starts dictation.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("feedback");
        QTest::newRow("reason") << QStringList{u"chip:5"_s} << u"Generic/Bland/Vague"_s << QString();
        // The typed text is trimmed before it is sent, so " Too harsh " arrives as "Too harsh",
        // and the chosen reason remains the category.
        QTest::newRow("reason then text")
            << QStringList{u"chip:0"_s, u"type: Too harsh "_s} << u"Offensive/Unsafe"_s << u"Too harsh"_s;
        // Text without a reason falls under "Other". The same goes for having started dictation,
        // as the next row shows, even though no words came and the feedback is empty.
        QTest::newRow("text alone") << QStringList{u"type:Felt rushed"_s} << u"Other"_s << u"Felt rushed"_s;
        QTest::newRow("dictation alone") << QStringList{u"dictate"_s} << u"Other"_s << QString();
        QTest::newRow("reason, text typed and erased")
            << QStringList{u"chip:2"_s, u"type:x"_s, u"type:"_s} << u"Felt Too Clinical/Formal"_s << QString();
        // Only one reason is held at a time, so the later tap replaces the earlier: reason 3 is
        // sent and reason 1 is dropped.
        QTest::newRow("two reasons") << QStringList{u"chip:1"_s, u"chip:3"_s} << u"Made Me Feel Misunderstood"_s
                                     << QString();
        QTest::newRow("nothing") << QStringList{} << QString() << QString();
        // Erasing the text takes the "Other" category away again, so nothing is left to submit. A
        // reason tapped earlier does survive erased text, as the row with chip 2 shows.
        QTest::newRow("text typed and erased") << QStringList{u"type:x"_s, u"type:"_s} << QString() << QString();
    }
    void ratingSendsReasonAndText()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, category);
        QFETCH(QString, feedback);
        ReportPopUpController popup;
        popup.setServices(&root());
        // The first argument is the message id that goes into the request and the analytics event.
        // The number is not sent as the id; it comes back in finished(), so the caller can tell
        // which popup has ended.
        popup.begin(u"a-7"_s, 42);
        popup.dictation()->start();
        settle();
        for (const auto &step : steps) {
            // Both prefixes are five characters long, hence mid(5): "chip:5" gives reason 5, and
            // "type:" gives an empty text. Spaces after the prefix are kept, so trimming is left
            // to the controller.
            if (step.startsWith(u"chip:"_s)) {
                popup.chooseReason(step.mid(5).toInt());
            } else if (step.startsWith(u"type:"_s)) {
                popup.feedbackEdited(step.mid(5));
            } else {
                popup.dictation()->toggle();
                settle();
            }
        }
        QCOMPARE(popup.category(), category);
        QSignalSpy finished(&popup, &ReportPopUpController::finished);
        QSignalSpy closing(&popup, &ReportPopUpController::closeRequested);
        // Its answers look like every other form's: snack bars, not toasts.
        QSignalSpy toasts(&root().toastHub(), &ToastHub::snackBarRequested);
        QSignalSpy otherToasts(&root().toastHub(), &ToastHub::toastRequested);
        // The result says whether a rating was accepted for sending, not whether it arrived.
        QCOMPARE(popup.submit(), !category.isEmpty());

        if (category.isEmpty()) {
            QVERIFY(closing.isEmpty());
            QCOMPARE(firstArguments(toasts), QStringList{ReportPopUpController::kNothingChosen});
            // Gives a request that was wrongly queued the chance to go out; checking at once could
            // pass too early.
            pumpIdle();
            QVERIFY(_f->backend.http().requestsTo(u"/sendUserFeedback"_s).isEmpty());
            return;
        }
        // Closing is requested straight away, before the backend has answered. finished() comes
        // later with the outcome, which is why it alone is retried.
        QCOMPARE(closing.size(), 1);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toULongLong(), 42u);
        QCOMPARE(finished.first().at(1).toString(), u"Success"_s);
        const auto body = QJsonDocument::fromJson(_f->onlyRequestTo(u"/sendUserFeedback"_s).body).object();
        QCOMPARE(body.value(u"category"_s).toString(), category);
        QCOMPARE(body.value(u"feedback"_s).toString(), feedback);
        QCOMPARE(body.value(u"messageId"_s).toString(), u"a-7"_s);
        const auto events = analytics().propertiesWithKey(u"report_response_submitted"_s);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value(u"category"_s).toString(), category);
        QCOMPARE(events.first().value(u"has_additional_feedback"_s).toBool(), !feedback.isEmpty());
        QCOMPARE(events.first().value(u"message_id"_s).toString(), u"a-7"_s);
        QCOMPARE(events.first().value(u"success"_s).toBool(), true);
        QCOMPARE(events.first().value(u"source"_s).toString(), u"report_popup"_s);
        QCOMPARE(toasts.last().at(0).toString(), u"Thank you for your feedback!"_s);
        QVERIFY(otherToasts.isEmpty());
    }

    void failedRatingAnswersError_data()
    {
        QTest::addColumn<standin::Response>("answer");
        QTest::addColumn<QString>("toast");
        // An error reply with a message of its own shows that message to the user. A gateway page
        // offers none that is fit to show, so a fixed text takes its place.
        QTest::newRow("refused") << standin::Response::error(400, u"Unknown message"_s) << u"Unknown message"_s;
        QTest::newRow("gateway page") << standin::AccountArea::badGatewayPage() << ApiRequests::kSupportNotSent;
    }
    void failedRatingAnswersError()
    {
        QFETCH(standin::Response, answer);
        // Queued before submit(), so that the rating request is the one to receive this answer.
        accountArea().nextAnswers = {answer};
        ReportPopUpController popup;
        popup.setServices(&root());
        popup.begin(u"a-8"_s, 7);
        popup.chooseReason(6);
        QSignalSpy finished(&popup, &ReportPopUpController::finished);
        QSignalSpy toasts(&root().toastHub(), &ToastHub::snackBarRequested);
        QVERIFY(popup.submit());
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toString(), u"Error"_s);
        QTEST(toasts.last().at(0).toString(), "toast");
        // The event is recorded for a failed rating too, with success set to false, so failures
        // can be counted.
        QCOMPARE(analytics().propertiesWithKey(u"report_response_submitted"_s).first().value(u"success"_s).toBool(),
                 false);
    }

    void cancelSendsNothing()
    {
        ReportPopUpController popup;
        popup.setServices(&root());
        popup.begin(u"a-9"_s, 3);
        // With a reason chosen, submit() would be allowed, so the empty request list below is due
        // to cancel() and not to a missing choice.
        popup.chooseReason(1);
        QSignalSpy cancelled(&popup, &ReportPopUpController::cancelled);
        QSignalSpy finished(&popup, &ReportPopUpController::finished);
        popup.cancel();
        pumpIdle();
        QCOMPARE(cancelled.size(), 1);
        // cancelled() hands back the number given to begin(), just as finished() does; only one of
        // the two may be emitted.
        QCOMPARE(cancelled.first().at(0).toULongLong(), 3u);
        QVERIFY(finished.isEmpty());
        QVERIFY(_f->backend.http().requestsTo(u"/sendUserFeedback"_s).isEmpty());
    }
};

QTEST_MAIN(TestReportAndDictation)
#include "tst_report_and_dictation.moc"
