/*
 * Runs the terms page and the support form against a simulated backend and a clock set by hand,
 * then compares what came out: requests, analytics events, stored preferences, snack bars,
 * navigation and addresses meant for the browser. Most tests drive a controller directly, while
 * the last one loads the QML pages and works their buttons. Each test row gets a new fixture from
 * init(), so no event or preference carries over. Within a test the order matters: spies and
 * prepared answers are set up before the action they observe, and a submission is run to its end
 * before anything is compared.
 */
#include "../foundation/account_fixture.h"

#include "account/support_and_feedback_controller.h"
#include "account/terms_and_privacy_controller.h"
#include "chat/dictation_controller.h"
#include "foundation/api_requests.h"
#include "foundation/toast_hub.h"
#include "platform/back_button_dispatcher.h"
#include "platform/speech_recognizer.h"
#include "platform/url_opener.h"
#include "qml_load_helper.h"
#include "routes_account.h"
#include "shell/app_navigator.h"

#include <QDateTime>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

// QtTest keeps table cells in QVariant, so a column of this type needs the declaration. The macro
// has to stand at global scope and ahead of the first use as a column type.
Q_DECLARE_METATYPE(tovana::standin::Response)

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Turns a coroutine into a blocking call: the probe takes over the task and waits for it, so the
// lines after a call can compare finished results.
template<typename T>
T finishTask(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    // An unfinished task has no T to return, so the whole test program is ended here instead of
    // failing a single test.
    if (!probe.wait())
        qFatal("task did not finish");
    // A void task has nothing to return, but its result is still asked for, as for the other
    // types.
    if constexpr (!std::is_void_v<T>)
        return probe.result();
    else
        probe.result();
}

// Keeps the addresses handed to the browser.
class RecordingOpener final : public UrlOpener
{
public:
    bool open(const QUrl &url) override
    {
        // Appended in call order, which lets a test check the order as well as the addresses.
        opened.append(url);
        // The caller is told the address was opened, although no browser starts.
        return true;
    }
    QList<QUrl> opened;
};

// The snack bars of a hub, as "type:message".
struct SnackLog
{
    // The spy connects here, so snack bars requested earlier are missing from the log. Create it
    // before the action under test.
    explicit SnackLog(ToastHub &hub)
        : spy(&hub, &ToastHub::snackBarRequested)
    {
    }
    [[nodiscard]] QStringList all() const
    {
        QStringList out;
        // The signal carries the message first and the type second, while the text puts the type
        // in front.
        for (const auto &args : spy)
            out << of(args.at(1).value<ToastHub::Type>(), args.at(0).toString());
        return out;
    }
    // Expected and recorded entries are both built here, so they cannot differ in format. The type
    // goes in first because a number can't bring in a marker that the second arg() would then
    // fill.
    static QString of(ToastHub::Type type, const QString &message) { return u"%1:%2"_s.arg(int(type)).arg(message); }
    QSignalSpy spy;
};

} // namespace

class TestTermsAndSupport : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccountFixture> _f;
    // Shared with the installed instance, so the test can read the addresses while the controllers
    // use the same object.
    std::shared_ptr<RecordingOpener> _opener;

    // This accessor and the two below reach through _f and are valid only between init() and
    // cleanup().
    AppServices &root() { return _f->services.root(); }
    RecordingAnalyticsSink &analytics() { return _f->services.analytics(); }
    standin::AccountArea &accountArea() { return *_f->backend->area<standin::AccountArea>(); }

    // The form gets a plain pointer to the fixture's services. Tests hold it as a local, so it is
    // destroyed before cleanup() frees those services.
    std::unique_ptr<SupportAndFeedbackController> supportForm()
    {
        auto form = std::make_unique<SupportAndFeedbackController>();
        form->setServices(&root());
        return form;
    }

private Q_SLOTS:
    // QtTest calls this before every row of a data-driven test, not once per test function.
    void init()
    {
        _f = std::make_unique<AccountFixture>();
        // Analytics starts before a controller exists, so even the first event of a test reaches
        // the sink.
        _f->services.startAnalytics();
        // Added only where the fixture has none, because the tests use the navigator without
        // checking for null.
        if (!root().navigator())
            root().setNavigator(std::make_shared<AppNavigator>(nullptr));
        _opener = std::make_shared<RecordingOpener>();
        // The opener is set for the whole process, which is why cleanup() has to take it out
        // again.
        UrlOpener::setInstance(_opener);
    }
    void cleanup()
    {
        UrlOpener::setInstance(nullptr);
        _f.reset();
    }

    // ---- terms ----

    void acceptingStoresAndGoesOn_data()
    {
        QTest::addColumn<bool>("firstTime");
        QTest::addColumn<QString>("nextPage");
        // An empty next page means accepting goes back to where the reader came from. A named page
        // means accepting goes forward to it.
        QTest::newRow("from the profile page") << false << QString();
        QTest::newRow("signed out in the photo flow") << true << u"UnifiedAuthScreen"_s;
    }
    void acceptingStoresAndGoesOn()
    {
        QFETCH(bool, firstTime);
        QFETCH(QString, nextPage);
        auto *navigator = root().navigator();
        // A base page goes under the terms page, so there is something to return to when the terms
        // are popped.
        navigator->attach(u"ChatHomeWrapper"_s);
        navigator->push(u"TermsAndPrivacy"_s);
        // Both spies start after the setup push above, so they count only what the controller
        // causes.
        QSignalSpy pops(navigator, &AppNavigator::popRequested);
        QSignalSpy pushes(navigator, &AppNavigator::pushRequested);

        _f->clock->setNow(1'760'000'000'000);
        TermsAndPrivacyController terms;
        terms.setServices(&root());
        terms.setIsFirstTime(firstTime);
        terms.setNextPage(nextPage);
        // Opened after the setters because the view event already carries the first-time flag. The
        // reading time also counts from here.
        terms.open();
        const auto views = analytics().propertiesWithKey(u"screen_view"_s);
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.first().value(u"screen_name"_s).toString(), u"terms_of_service"_s);
        QCOMPARE(views.first().value(u"is_first_time"_s).toBool(), firstTime);
        // Whoever opened it.
        QCOMPARE(views.first().value(u"source"_s).toString(), u"splash_screen"_s);

        // 75.9 seconds pass, and the event below must say 75: the duration is cut to whole
        // seconds, not rounded to 76.
        _f->clock->advance(75'900);
        terms.accept();
        const auto accepted = analytics().propertiesWithKey(u"terms_accepted"_s);
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(accepted.first().value(u"session_duration_seconds"_s).toLongLong(), 75);
        // Start plus reading time gives 1'760'000'075'900 ms. The conversion yields local time, so
        // the text has milliseconds but no zone suffix.
        const auto iso = QDateTime::fromMSecsSinceEpoch(1'760'000'075'900).toString(Qt::ISODateWithMs);
        QCOMPARE(accepted.first().value(u"timestamp"_s).toString(), iso);
        QCOMPARE(root().preferences().getBool(u"terms_accepted"_s), std::optional<bool>(true));
        // The stored date and the event's timestamp must be the same text, taken from the same
        // moment.
        QCOMPARE(root().preferences().getString(u"terms_accepted_date"_s), std::optional<QString>(iso));

        if (nextPage.isEmpty()) {
            // Going back is one pop. A push here would leave the terms page in the history.
            QCOMPARE(pops.size(), 1);
            QVERIFY(pushes.isEmpty());
        } else {
            // The next page has to be both on top and alone: with nothing to pop, Back can't lead
            // to the terms again.
            QCOMPARE(navigator->topPage(), nextPage);
            QCOMPARE(navigator->canPop(), false);
        }
    }

    void legalPagesOpenOnTheWebsite()
    {
        TermsAndPrivacyController terms;
        terms.setServices(&root());
        QCOMPARE(terms.cards().size(), 8);
        const auto links = terms.links();
        QCOMPARE(links.size(), 3);
        // Opened in list order, so the recorded addresses below also prove which index leads to
        // which page.
        for (int i = 0; i < 3; ++i)
            terms.openLink(i);
        // Index 3 is one past the end and must be ignored. Anything it opened would show up as a
        // fourth address below.
        terms.openLink(3); // no such link
        QCOMPARE(_opener->opened,
                 (QList<QUrl>{QUrl(u"https://tovana.ai/terms-of-service/"_s), QUrl(u"https://tovana.ai/eula/"_s),
                              QUrl(u"https://tovana.ai/privacy-policy/"_s)}));
        QCOMPARE(links.at(1).toMap().value(u"text"_s).toString(), u"EULA"_s);
        // The appeal address is the one setting the suspended screen shows too.
        QVERIFY(terms.cards().at(2).toMap().value(u"body"_s).toString().endsWith(u"support@tovana.ai."_s));
    }

    void legalAddressNeedsAPlainHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        // Capitals in the host are accepted and come out in lower case, joined with the path.
        QTest::newRow("site") << u"Tovana.AI"_s << u"https://tovana.ai/eula/"_s;
        // This row and those below expect an empty address: a host is refused as a whole, not
        // trimmed down to its usable part.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("with a path") << u"evil.example/x"_s << QString();
        QTest::newRow("with a port") << u"tovana.ai:8080"_s << QString();
        QTest::newRow("with a user") << u"me@evil.example"_s << QString();
        QTest::newRow("with a scheme") << u"http://tovana.ai"_s << QString();
        // A name without a dot is refused too, even though it contains no forbidden character.
        QTest::newRow("single label") << u"localhost"_s << QString();
    }
    void legalAddressNeedsAPlainHost()
    {
        QFETCH(QString, host);
        QFETCH(QString, url);
        // An empty QUrl prints as an empty string, so refused hosts can share one comparison with
        // the accepted one.
        QCOMPARE(TermsAndPrivacyController::legalPageUrl(host, u"/eula/"_s).toString(), url);
    }

    // ---- support form ----

    void validationStopsTheSend_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("snack");
        // The text is filled in, so the missing topic is the one thing that can stop this send.
        QTest::newRow("no topic") << QString() << u"Something broke"_s << u"no_category_selected"_s
                                  << u"Please select feature"_s;
        // Three blanks count as empty because the check looks at the trimmed text.
        QTest::newRow("blank text") << u"Bug Report"_s << u"   "_s << u"empty_text_content"_s
                                    << u"Please add brief info"_s;
    }
    void validationStopsTheSend()
    {
        QFETCH(QString, category);
        QFETCH(QString, text);
        auto form = supportForm();
        SnackLog snacks(root().toastHub());
        // Skipped for the row without a topic, which leaves the form on its placeholder.
        if (!category.isEmpty())
            form->selectCategory(category);
        form->textEdited(text);
        finishTask(form->submitFeedback());
        QFETCH(QString, error);
        QFETCH(QString, snack);
        // Comparing the whole list also proves that no second snack bar followed the warning.
        QCOMPARE(snacks.all(), QStringList{SnackLog::of(ToastHub::Type::Warning, snack)});
        const auto failed = analytics().propertiesWithKey(u"support_validation_failed"_s);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().value(u"validation_error"_s).toString(), error);
        // The attempt is counted even though validation refused it, so attempts can outnumber
        // requests.
        QCOMPARE(analytics().propertiesWithKey(u"support_send_attempt"_s).size(), 1);
        QVERIFY(_f->backend.http().requestsTo(u"/sendUserFeedback"_s).isEmpty());
        // A refused send must not leave the form in its loading state.
        QVERIFY(!form->isLoading());
    }

    void sendPostsTheTrimmedTextAndResets()
    {
        auto form = supportForm();
        SnackLog snacks(root().toastHub());
        form->selectCategory(u"Other"_s);
        form->textEdited(u"  The app froze twice  "_s);
        // Created after the form is filled, so it sees the changes of the submission alone.
        QSignalSpy loading(form.get(), &SupportAndFeedbackController::isLoadingChanged);
        finishTask(form->submitFeedback());

        const auto request = _f->onlyRequestTo(u"/sendUserFeedback"_s);
        QCOMPARE(request.method, QByteArray("POST"));
        // The keys in this order, the text trimmed, no rated reply.
        QCOMPARE(request.body, u"{\"user_id\":\"%1\",\"category\":\"Other\",\"feedback\":\"The app froze twice\","
                               "\"messageId\":null}"_s.arg(_f->userId)
                                   .toUtf8());
        QCOMPARE(request.header("authorization"), ("Bearer " + _f->token).toUtf8());
        QCOMPARE(snacks.all(), QStringList{SnackLog::of(ToastHub::Type::Success, u"Thank you for your feedback!"_s)});
        // A successful send puts the form back to its unused state, so the same report isn't sent
        // twice by accident.
        QCOMPARE(form->selectedCategory(), SupportAndFeedbackController::kPlaceholder);
        QVERIFY(!form->hasCategory());
        QCOMPARE(form->text(), QString());
        // Loading goes on once and off once. Further changes would make the form flicker.
        QCOMPARE(loading.size(), 2);
        const auto success = analytics().propertiesWithKey(u"support_submission_success"_s);
        QCOMPARE(success.size(), 1);
        QCOMPARE(success.first().value(u"selected_category"_s).toString(), u"Other"_s);
        // The response time differs from run to run, so the key is checked and not its value.
        QVERIFY(success.first().contains(u"api_response_time"_s));
        const auto attempt = analytics().propertiesWithKey(u"support_send_attempt"_s);
        // The trimmed length: the typed text has 23 characters, two blanks at each end, which
        // leaves 19.
        QCOMPARE(attempt.first().value(u"text_length"_s).toInt(), 19);
    }

    // Success needs both a good HTTP status and a message in a JSON body. The row with status
    // "false" passes because that field is not consulted, while a 200 lacking a message counts as
    // a failure. Failures show the backend's error text if there is one and a fixed text
    // otherwise.
    void answersMapToTheirTexts_data()
    {
        QTest::addColumn<standin::Response>("answer");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("200 saying false still succeeded")
            << standin::Response::json(QJsonObject{{u"status"_s, u"false"_s}, {u"message"_s, u"Got it"_s}}) << true
            << u"Got it"_s;
        QTest::newRow("refusal with its text")
            << standin::Response::json(QJsonObject{{u"error"_s, u"Topic not allowed"_s}}, 400) << false
            << u"Topic not allowed"_s;
        // The body is valid JSON but has no error text, so the fixed message must appear and not
        // the raw content.
        QTest::newRow("refusal without a text")
            << standin::Response::json(QJsonObject{{u"detail"_s, 1}}, 500) << false << ApiRequests::kSupportNotSent;
        QTest::newRow("gateway page") << standin::AccountArea::badGatewayPage() << false
                                      << ApiRequests::kSupportNotSent;
        QTest::newRow("success without a message")
            << standin::Response::json(QJsonObject{{u"status"_s, u"ok"_s}}) << false << ApiRequests::kSupportNotSent;
        // A good status alone is not enough: an HTML page can't have come from the service's own
        // answer.
        QTest::newRow("success that is no JSON")
            << standin::Response::text("<html>ok</html>", 200, "text/html") << false << ApiRequests::kSupportNotSent;
    }
    void answersMapToTheirTexts()
    {
        QFETCH(standin::Response, answer);
        QFETCH(bool, success);
        QFETCH(QString, message);
        // Has to be in place before the submission, which takes its answer from this list.
        accountArea().nextAnswers = {answer};
        auto form = supportForm();
        SnackLog snacks(root().toastHub());
        form->selectCategory(u"Bug Report"_s);
        form->textEdited(u"Crash on start"_s);
        finishTask(form->submitFeedback());
        // One entry is expected, so a failure can't show both the backend's text and the fixed
        // one.
        QCOMPARE(snacks.all(),
                 QStringList{SnackLog::of(success ? ToastHub::Type::Success : ToastHub::Type::Error, message)});
        if (success) {
            QVERIFY(!form->hasCategory());
        } else {
            // A failure keeps the form as it was.
            QCOMPARE(form->selectedCategory(), u"Bug Report"_s);
            QCOMPARE(form->text(), u"Crash on start"_s);
            const auto failed = analytics().propertiesWithKey(u"support_submission_failed"_s);
            QCOMPARE(failed.size(), 1);
            // The event must report the same wording the person was shown.
            QCOMPARE(failed.first().value(u"error_message"_s).toString(), message);
        }
        QVERIFY(!form->isLoading());
    }

    // The service closing the connection unanswered (stopped, restarting)
    // is told as the service out of reach, not as a vague failure; the form
    // keeps what was typed.
    void serviceOutOfReachSaysSo()
    {
        standin::Response dropped;
        dropped.drop = true;
        // The network layer sends a request again once on a connection
        // closed before any answer; the service stays away for both.
        _f->backend.http().script("POST", u"/sendUserFeedback"_s, dropped, 3);
        auto form = supportForm();
        SnackLog snacks(root().toastHub());
        form->selectCategory(u"Bug Report"_s);
        form->textEdited(u"Crash on start"_s);
        finishTask(form->submitFeedback());
        // A dropped connection gets its own text. A gateway page, being an answer, gets
        // kSupportNotSent in the table above.
        QCOMPARE(snacks.all(), QStringList{SnackLog::of(ToastHub::Type::Error, ApiRequests::kSupportUnreachable)});
        QCOMPARE(form->selectedCategory(), u"Bug Report"_s);
        QCOMPARE(form->text(), u"Crash on start"_s);
    }

    void offlineSendsNothing()
    {
        // Set before the submission, because being offline has to be noticed without trying a
        // request.
        _f->connectivity->setOnline(false);
        auto form = supportForm();
        SnackLog snacks(root().toastHub());
        // Toasts are a separate signal from snack bars, and being offline raises one of each: the
        // general notice and the form's own message.
        QSignalSpy toasts(&root().toastHub(), &ToastHub::toastRequested);
        form->selectCategory(u"Feedback"_s);
        form->textEdited(u"Nice app"_s);
        finishTask(form->submitFeedback());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(0).toString(), ApiRequests::kNoInternet);
        QCOMPARE(snacks.all(), QStringList{SnackLog::of(ToastHub::Type::Error, ApiRequests::kSupportOffline)});
        QVERIFY(_f->backend.http().requestsTo(u"/sendUserFeedback"_s).isEmpty());
        QCOMPARE(form->text(), u"Nice app"_s);
        // A send that never left the device is still reported as a failed submission.
        QCOMPARE(analytics().propertiesWithKey(u"support_submission_failed"_s).size(), 1);
    }

    void ratingCarriesTheMessageId()
    {
        // Called without the form, whose own submissions send null as the message id.
        ApiRequests requests(root());
        const auto answer = finishTask(
            requests.supportAndFeedback(u"Other"_s, u"Too long"_s, _f->token, _f->userId, u"a-42"_s));
        QVERIFY(answer.succeeded());
        // The id is the last key of the body, so comparing the end also covers the closing of the
        // JSON.
        QVERIFY(_f->onlyRequestTo(u"/sendUserFeedback"_s).body.endsWith(R"("messageId":"a-42"})"));
    }

    void topicListAndTypingEvents()
    {
        auto form = supportForm();
        form->toggleDropdown();
        QVERIFY(form->isDropdownOpen());
        form->toggleDropdown();
        QVERIFY(!form->isDropdownOpen());
        QCOMPARE(form->selectedCategory(), SupportAndFeedbackController::kPlaceholder);
        form->toggleDropdown();
        // Choosing a topic closes the list without a toggle event. That is why the actions below
        // end with "open" and have no second "close".
        form->selectCategory(u"Account Issue"_s);
        QVERIFY(!form->isDropdownOpen());
        QCOMPARE(form->selectedCategory(), u"Account Issue"_s);

        QStringList actions;
        for (const auto &event : analytics().propertiesWithKey(u"support_category_dropdown_toggle"_s))
            actions << event.value(u"action"_s).toString();
        QCOMPARE(actions, (QStringList{u"open"_s, u"close"_s, u"open"_s}));
        const auto selected = analytics().propertiesWithKey(u"support_category_selected"_s);
        QCOMPARE(selected.size(), 1);
        // Nothing was chosen before, and the event then names "Feature Request" as the previous
        // category.
        QCOMPARE(selected.first().value(u"previous_category"_s).toString(), u"Feature Request"_s);
        QCOMPARE(selected.first().value(u"selected_category"_s).toString(), u"Account Issue"_s);

        // Typed lengths of 25 and 50 report progress; 10 never does.
        form->textEdited(QString(10, u'a'));
        form->textEdited(QString(25, u'a'));
        form->textEdited(QString(26, u'a'));
        form->textEdited(QString(50, u'a'));
        form->textTapped();
        QList<int> lengths;
        for (const auto &event : analytics().propertiesWithKey(u"support_text_input_progress"_s))
            lengths << event.value(u"text_length"_s).toInt();
        // Length 26 adds no entry, so a report belongs to the exact length and isn't repeated for
        // everything past 25.
        QCOMPARE(lengths, (QList<int>{25, 50}));
        QCOMPARE(analytics().propertiesWithKey(u"support_text_field_tapped"_s).size(), 1);
    }

    // Back (Escape through the app's back handlers, or the arrow) closes the
    // top-most thing only: the open topic list, then it asks before a typed
    // text is dropped; an empty form just closes.
    void backClosesTheListThenAsksBeforeDroppingText()
    {
        auto &navigator = *root().navigator();
        // Base page and support page make a depth of 2. Depth 1 later means that the form has
        // left.
        navigator.attach(u"ChatHomeWrapper"_s);
        navigator.push(u"SupportAndFeedbackScreen"_s);
        auto form = supportForm();
        form->open();
        auto &back = BackButtonDispatcher::instance();

        form->textEdited(u"The app forgets my draft"_s);
        form->toggleDropdown();
        // True means that somebody handled the press. Here the open list uses it up, so the form
        // must neither ask nor leave.
        QVERIFY(back.dispatch());
        QVERIFY(!form->isDropdownOpen());
        QVERIFY(!form->isAskingToLeave());
        QCOMPARE(navigator.depth(), 2);

        QVERIFY(back.dispatch());
        QVERIFY(form->isAskingToLeave());
        QCOMPARE(form->text(), u"The app forgets my draft"_s);
        QVERIFY(back.dispatch()); // Escape again while asked: still asked
        form->keepEditing();
        QVERIFY(!form->isAskingToLeave());
        QCOMPARE(navigator.depth(), 2);

        // After "keep editing" a new press has to ask again, since discarding is an answer to that
        // question.
        QVERIFY(back.dispatch());
        form->discardAndLeave();
        QVERIFY(!form->isAskingToLeave());
        QCOMPARE(navigator.depth(), 1);

        // Another page on top, or an empty form: the press is not the form's.
        navigator.push(u"SupportAndFeedbackScreen"_s);
        // The first form still exists at this point, so the unhandled press below also shows that
        // it stopped answering once it was left.
        auto empty = supportForm();
        empty->open();
        QVERIFY(!back.dispatch());
        // With text in it, the form would ask if it were on top. The page above it is what keeps
        // it from taking the press.
        navigator.push(u"TermsAndPrivacy"_s);
        empty->textEdited(u"x"_s);
        QVERIFY(!back.dispatch());
    }

    void dictationFillsTheText()
    {
        auto recognizer = std::make_shared<FakeSpeechRecognizer>();
        // Set before the form is made, so its dictation finds this recognizer.
        root().setSpeechRecognizer(recognizer);
        auto form = supportForm();
        form->dictation()->start();
        // Listening must have begun before the recognizer speaks, so the task is finished first.
        finishTask(form->dictation()->startListening());
        // 25 characters is a length that reports progress when typed, which gives the check for no
        // such event its meaning.
        recognizer->say(QString(25, u'x'), true);
        // The first letter is raised to a capital and the other 24 stay as spoken, so the length
        // remains 25.
        QCOMPARE(form->text(), u"X"_s + QString(24, u'x'));
        // Dictated text is no typing.
        QVERIFY(analytics().propertiesWithKey(u"support_text_input_progress"_s).isEmpty());
        form->dictation()->close();
    }

    void screensLoad_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        QTest::newRow("terms") << u"TermsAndPrivacy"_s << QVariantMap{};
        QTest::newRow("terms first time")
            << u"TermsAndPrivacy"_s << QVariantMap{{u"isFirstTime"_s, true}, {u"nextPage"_s, u"UnifiedAuthScreen"_s}};
        QTest::newRow("support") << u"SupportAndFeedbackScreen"_s << QVariantMap{};
    }
    void screensLoad()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        // The page is loaded on its own, so its size has to come from here.
        properties.insert(u"width"_s, 800);
        properties.insert(u"height"_s, 600);
        QmlLoadHelper helper;
        auto *page = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Account"_s, type, properties, u"account_"_s + type));
        // A page that fails to load is reported with the QML warnings, which hold the reason.
        QVERIFY2(page, qPrintable(helper.warnings().join(u'\n')));
        // Gives the event loop a moment, so work the page put off while loading is done before its
        // items are examined.
        QTest::qWait(30);
        if (type == u"TermsAndPrivacy"_s) {
            auto *back = page->findChild<QQuickItem *>(u"backButton"_s);
            QVERIFY(back);
            // A missing property reads as false, which makes the plain "terms" row the reading
            // case. On first use the two buttons swap: no way back, but a way to agree.
            const bool firstTime = properties.value(u"isFirstTime"_s).toBool();
            QCOMPARE(back->isVisible(), !firstTime);
            // Opened to be read, the page asks for no acceptance.
            auto *agree = page->findChild<QQuickItem *>(u"agreeButton"_s);
            QVERIFY(agree);
            QCOMPARE(agree->isVisible(), firstTime);
            QCOMPARE(itemsByName(page, u"termsCard0"_s).size(), 1);
        } else {
            // Opening the topic list shows the five topics over the form.
            auto *controller = page->property("controller").value<SupportAndFeedbackController *>();
            QVERIFY(controller);
            controller->toggleDropdown();
            auto *list = page->findChild<QQuickItem *>(u"topicList"_s);
            QVERIFY(list && list->isVisible());
            // Topics are named from zero, so topic4 is the fifth and last.
            QCOMPARE(itemsByName(page, u"topic4"_s).size(), 1);

            // The back arrow takes the form's way: the list closes first,
            // then a typed text is not dropped without asking.
            controller->textEdited(u"Draft"_s);
            auto *backButton = itemByName(page, u"backButton"_s);
            QVERIFY(backButton);
            // invokeMethod returns false when the item has no such method, so a renamed "tap"
            // fails here and not in a later check.
            QVERIFY(QMetaObject::invokeMethod(backButton, "tap"));
            QVERIFY(!list->isVisible());
            QVERIFY(QMetaObject::invokeMethod(backButton, "tap"));
            QVERIFY(controller->isAskingToLeave());
            QObject *dialog = nullptr;
            // The dialog may not exist right after the tap, so each retry looks it up again.
            // Waiting for "opened" means that the Escape below reaches a dialog that is fully up.
            QTRY_VERIFY((dialog = helper.window()->findChild<QObject *>(u"leaveDialog"_s))
                        && dialog->property("opened").toBool());
            QTest::keyClick(helper.window(), Qt::Key_Escape);
            // Closing may take time, so this is retried too. Escape counts as staying: the
            // question is withdrawn and the draft kept.
            QTRY_VERIFY(!dialog->property("visible").toBool());
            QVERIFY(!controller->isAskingToLeave());
            QCOMPARE(controller->text(), u"Draft"_s);
        }
        // Checked last, so warnings raised by the taps and the dialog count as well as those from
        // loading.
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }
};

// The pages are real Qt Quick items in a window, so a GUI application is needed.
QTEST_MAIN(TestTermsAndSupport)
#include "tst_terms_and_support.moc"
