// Idle-cost benchmark: starts the app, leaves it alone and prints the CPU time
// it spends in a measuring span: on the sign-in screen after a quiet spell
// long enough for the decorative loops to stop; on each home tab once every
// tab has been opened (the talk tab first, a conversation started on it),
// just after switching to it and at rest; on the talk tab at rest and just after input, loops running; with
// the window inactive (another window has the focus) while no answer
// streams; on the talk tab with its text field open and focused; on the
// connect tab's guidelines prompt left unanswered; and on the matchmaking
// waiting screen while nobody is found. Then every page of the app's route
// table, each opened on its own over the home page and left alone (pages a
// route needs arguments for show their empty or refused state). It signs in
// and moves on as a person would, with xdotool, so it needs an X server,
// xdotool, fake devices and a stand-in that never matches
// (bench/run-idle-cost brings all of them).
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRasterWindow>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

// CPU time of each thread of the process, in milliseconds, by thread id,
// with its name. The scheduler's per-thread figures are in nanoseconds; the
// process's clock-tick total is too coarse for a span that should cost a few
// milliseconds.
struct ThreadTime
{
    QString name;
    double ms = 0;
};

QHash<QString, ThreadTime> threadTimes(qint64 pid)
{
    QHash<QString, ThreadTime> times;
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const auto &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + u"/schedstat"_s));
        QFile comm(tasks.filePath(task + u"/comm"_s));
        if (stat.open(QIODevice::ReadOnly) && comm.open(QIODevice::ReadOnly))
            times.insert(task, {QString::fromUtf8(comm.readAll().trimmed()),
                                stat.readAll().split(' ').value(0).toDouble() / 1e6});
    }
    return times;
}

// The whole process's user and system time in milliseconds, threads that
// ended included, at clock-tick resolution.
double processMs(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may itself hold spaces.
    const auto fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

void xdotool(const QStringList &args)
{
    QProcess::execute(u"xdotool"_s, args);
}

// Everything the app printed so far, stdout and stderr together.
QByteArray appOutput;

// Pumps until the app has printed `text`, up to `ms`.
bool waitForOutput(QProcess &process, const QByteArray &text, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!appOutput.contains(text) && waited.elapsed() < ms) {
        process.waitForReadyRead(100);
        appOutput += process.readAll();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return appOutput.contains(text);
}

void click(const QStringList &xy)
{
    xdotool({u"mousemove"_s, xy.value(0), xy.value(1), u"click"_s, u"1"_s});
}

// The CPU the process spends in `ms`: the threads' own figures, or the
// process's coarser one where threads that ended during the span make it
// larger. The busiest threads are named, to show where an excess goes.
double measure(qint64 pid, int ms)
{
    const auto before = threadTimes(pid);
    const double processBefore = processMs(pid);
    pumpFor(ms);
    const auto after = threadTimes(pid);
    const double processSpent = processMs(pid) - processBefore;
    QMap<QString, double> byName;
    double spent = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const double delta = it->ms - before.value(it.key()).ms;
        spent += delta;
        byName[it->name] += delta;
    }
    QList<std::pair<double, QString>> busiest;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        busiest.append({it.value(), it.key()});
    std::sort(busiest.begin(), busiest.end(), std::greater<>());
    QStringList named;
    for (const auto &[threadMs, name] : busiest.mid(0, 4))
        if (threadMs >= 1)
            named << u"%1 %2"_s.arg(name).arg(threadMs, 0, 'f', 0);
    if (!named.isEmpty())
        out << "  busiest threads (ms): " << named.join(u", "_s) << Qt::endl;
    return std::max(spent, processSpent);
}

void report(const QString &what, double ms, double aimMs, int spanMs)
{
    out << Qt::fixed << qSetRealNumberPrecision(1) << what << ": " << ms << " ms of CPU in " << spanMs / 1000
        << " s (aim < " << aimMs << " ms)" << (ms < aimMs ? "" : "  ABOVE AIM") << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption quiet(u"quiet"_s, u"Milliseconds without input before measuring."_s, u"ms"_s, u"35000"_s);
    QCommandLineOption span(u"span"_s, u"Milliseconds measured."_s, u"ms"_s, u"10000"_s);
    QCommandLineOption email(u"email"_s, u"Account to sign in with."_s, u"address"_s, u"demo@tovana.dev"_s);
    QCommandLineOption password(u"password"_s, u"Its password."_s, u"password"_s, u"TovanaDemo1!"_s);
    QCommandLineOption emailButton(u"email-button"_s, u"Where \"Continue with Email\" sits, as x,y."_s, u"x,y"_s,
                                   u"640,526"_s);
    QCommandLineOption talkTab(u"talk-tab"_s, u"Where the talk tab sits, as x,y."_s, u"x,y"_s, u"0,0"_s);
    QCommandLineOption textButton(u"text-button"_s, u"Where the talk tab's keyboard button sits, as x,y."_s, u"x,y"_s,
                                  u"738,736"_s);
    QCommandLineOption connectTab(u"connect-tab"_s, u"Where the connect tab sits, as x,y."_s, u"x,y"_s, u"684,29"_s);
    QCommandLineOption pageQuiet(u"page-quiet"_s, u"Milliseconds each page is left alone before measuring."_s, u"ms"_s,
                                 u"5000"_s);
    QCommandLineOption pageSpan(u"page-span"_s, u"Milliseconds measured on each page."_s, u"ms"_s, u"5000"_s);
    QCommandLineOption skipPages(u"skip-pages"_s, u"Pages left out of the tour, comma-separated."_s, u"names"_s,
                                 u"EnhancedSplashScreen,ChatHomeWrapper,UnifiedAuthScreen,MatchmakingWaitingScreen"_s);
    QCommandLineOption tabEntrance(u"tab-entrance"_s, u"Milliseconds after a tab switch before measuring it."_s,
                                   u"ms"_s, u"2000"_s);
    QCommandLineOption tabsQuick(u"tabs-quick"_s, u"Measures each tab only just after the switch, not at rest."_s);
    QCommandLineOption tabsOnly(u"tabs-only"_s, u"Stops after the tabs."_s);
    QCommandLineOption talkLogo(u"talk-logo"_s, u"Where the talk tab's large logo sits, as x,y."_s, u"x,y"_s,
                                u"640,366"_s);
    QCommandLineOption profileAvatar(
        u"profile-avatar"_s, u"Where the avatar that opens the profile tab sits, as x,y."_s, u"x,y"_s, u"1245,29"_s);
    QCommandLineOption answerWait(u"answer-wait"_s, u"Milliseconds left for the companion's first answer."_s, u"ms"_s,
                                  u"10000"_s);
    QCommandLineOption shots(u"shots"_s, u"Folder for a screenshot of each tab as measured."_s, u"folder"_s);
    parser.addOptions({quiet, span, email, password, emailButton, talkTab, textButton, connectTab, pageQuiet, pageSpan,
                       skipPages, tabEntrance, tabsQuick, tabsOnly, shots, talkLogo, profileAvatar, answerWait});
    parser.addPositionalArgument(u"app"_s, u"The app executable."_s);
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const int quietMs = parser.value(quiet).toInt();
    const int spanMs = parser.value(span).toInt();
    const auto at = [](const QString &xy) { return xy.split(u','); };

    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TOVANA_REPORT_FIRST_FRAME"_s, u"1"_s);
    env.insert(u"TOVANA_BENCH_PAGE_TOUR"_s, u"1"_s);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(parser.positionalArguments().first(), {});
    if (!process.waitForStarted(10'000)) {
        out << "the app did not start" << Qt::endl;
        return 1;
    }
    const qint64 pid = process.processId();
    if (!waitForOutput(process, "FIRST_FRAME", 30'000)) {
        out << "the app showed no frame" << Qt::endl;
        return 1;
    }

    // A window manager gives a new window the focus; a bare X server does not,
    // and a window without it counts as inactive.
    QProcess search;
    search.start(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)});
    search.waitForFinished(10'000);
    const auto windowId = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').value(0).trimmed();
    if (windowId.isEmpty()) {
        out << "the app's window was not found" << Qt::endl;
        return 1;
    }
    xdotool({u"windowfocus"_s, windowId});

    // The splash hands over to the sign-in screen; then nobody touches it.
    out << "sign-in screen: waiting " << quietMs / 1000 << " s without input" << Qt::endl;
    pumpFor(quietMs);
    report(u"sign-in screen, idle"_s, measure(pid, spanMs), 100, spanMs);

    out << "signing in" << Qt::endl;
    const auto button = at(parser.value(emailButton));
    xdotool({u"mousemove"_s, button.value(0), button.value(1), u"click"_s, u"1"_s});
    pumpFor(1500);
    xdotool({u"type"_s, u"--delay"_s, u"20"_s, parser.value(email)});
    xdotool({u"key"_s, u"Return"_s});
    pumpFor(2500);
    xdotool({u"type"_s, u"--delay"_s, u"20"_s, parser.value(password)});
    xdotool({u"key"_s, u"Return"_s});
    // Home opens on the connect tab, its camera on.
    if (!waitForOutput(process, "Camera ready", 60'000)) {
        out << "sign-in did not reach the connect tab" << Qt::endl;
        return 1;
    }
    pumpFor(1000);

    // Every tab, once all of them have been opened (the talk tab first, with
    // a conversation in it): a tab out of view must cost nothing, whichever
    // tabs were made before it. Each is measured just after the switch (the
    // switch is input, so the decorative loops of the shown tab may run) and
    // again at rest.
    xdotool({u"windowfocus"_s, windowId});
    const auto pressKey = [](const QString &key) {
        xdotool({u"key"_s, key});
        pumpFor(300);
    };
    const auto avatar = at(parser.value(profileAvatar));
    out << "opening every tab, the talk tab first" << Qt::endl;
    // Home opens on the connect tab: left twice is the talk tab, where a tap
    // on the large logo starts a conversation and the companion answers.
    pressKey(u"Left"_s);
    pressKey(u"Left"_s);
    pumpFor(1500);
    click(at(parser.value(talkLogo)));
    pumpFor(parser.value(answerWait).toInt());
    if (parser.isSet(shots))
        QProcess::execute(u"import"_s,
                          {u"-window"_s, u"root"_s, QDir(parser.value(shots)).filePath(u"idle-tab-talk-opened.png"_s)});
    // Right through reels, connect and messages; the profile is the avatar.
    for (int i = 0; i < 3; ++i) {
        pressKey(u"Right"_s);
        pumpFor(1500);
    }
    click(avatar);
    pumpFor(1500);
    const int switchPauseMs = parser.value(tabEntrance).toInt();
    QStringList tabsAbove;
    // From the profile, left runs through messages, connect, reels and
    // talk; the avatar opens the profile again.
    for (const auto &name : {u"messages"_s, u"connect"_s, u"reels"_s, u"talk"_s, u"profile"_s}) {
        if (name == u"profile"_s)
            click(avatar);
        else
            pressKey(u"Left"_s);
        xdotool({u"mousemove"_s, u"640"_s, u"400"_s});
        pumpFor(switchPauseMs);
        if (parser.isSet(shots))
            QProcess::execute(u"import"_s, {u"-window"_s, u"root"_s,
                                            QDir(parser.value(shots)).filePath(u"idle-tab-%1.png"_s.arg(name))});
        const double justShown = measure(pid, spanMs);
        report(u"%1 tab, after the switch (all tabs visited)"_s.arg(name), justShown, 100, spanMs);
        if (justShown >= 100)
            tabsAbove << name + u" after the switch"_s;
        if (!parser.isSet(tabsQuick)) {
            out << name << " tab: waiting " << quietMs / 1000 << " s without input" << Qt::endl;
            pumpFor(quietMs);
            const double atRest = measure(pid, spanMs);
            report(u"%1 tab, at rest (all tabs visited)"_s.arg(name), atRest, 100, spanMs);
            if (atRest >= 100)
                tabsAbove << name + u" at rest"_s;
        }
    }
    out << "tabs above the aim: " << (tabsAbove.isEmpty() ? u"none"_s : tabsAbove.join(u", "_s)) << Qt::endl;
    if (parser.isSet(tabsOnly)) {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        return 0;
    }
    // Back to the connect tab, where the rest starts.
    pressKey(u"Left"_s);
    pressKey(u"Left"_s);
    pumpFor(1000);

    const auto tab = at(parser.value(talkTab));
    if (tab.value(0).toInt() > 0) {
        xdotool({u"mousemove"_s, tab.value(0), tab.value(1), u"click"_s, u"1"_s});
    } else {
        // Home opens on the connect tab; the talk tab is two to the left.
        xdotool({u"key"_s, u"Left"_s});
        pumpFor(500);
        xdotool({u"key"_s, u"Left"_s});
    }
    pumpFor(2000);
    // The pointer rests over the middle of the window, as a hand left on the mouse would.
    xdotool({u"mousemove"_s, u"640"_s, u"400"_s});
    out << "talk tab: waiting " << quietMs / 1000 << " s without input" << Qt::endl;
    pumpFor(quietMs);
    report(u"talk tab, idle"_s, measure(pid, spanMs), 100, spanMs);

    // One input wakes the loops: the cost of a screen someone is looking at.
    xdotool({u"mousemove"_s, u"650"_s, u"410"_s});
    pumpFor(500);
    const double inUse = measure(pid, spanMs);
    out << Qt::fixed << qSetRealNumberPrecision(1) << "talk tab, in use (loops running, for reference): " << inUse
        << " ms of CPU in " << spanMs / 1000 << " s" << Qt::endl;

    // Another window takes the focus: the app's window is inactive.
    QRasterWindow other;
    other.setTitle(u"another window"_s);
    other.setGeometry(0, 0, 200, 100);
    other.show();
    other.requestActivate();
    pumpFor(1500);
    report(u"talk tab, inactive window"_s, measure(pid, spanMs), 50, spanMs);

    // Back to the app: the text field open and focused, the caret left alone.
    other.hide();
    xdotool({u"windowfocus"_s, windowId});
    pumpFor(500);
    click(at(parser.value(textButton)));
    out << "talk tab, text field focused: waiting " << quietMs / 1000 << " s without input" << Qt::endl;
    pumpFor(quietMs);
    report(u"talk tab, text field focused"_s, measure(pid, spanMs), 100, spanMs);

    // Every page of the route table, one at a time over the home page,
    // opened without input: the window has been left alone since the last
    // measurement, so a page that draws now draws at rest.
    const auto command = [&](const QString &line) {
        const qsizetype from = appOutput.size();
        process.write((line + u'\n').toUtf8());
        const QByteArray answer = "TOUR " + line.toUtf8() + ' ';
        QElapsedTimer waited;
        waited.start();
        while (appOutput.indexOf(answer, from) < 0 && waited.elapsed() < 10'000) {
            process.waitForReadyRead(100);
            appOutput += process.readAll();
        }
        const qsizetype at = appOutput.indexOf(answer, from);
        if (at < 0)
            return -1;
        return appOutput.mid(at + answer.size(), appOutput.indexOf('\n', at) - at - answer.size()).toInt();
    };
    const qsizetype pagesFrom = appOutput.size();
    command(u"pages"_s);
    const qsizetype pagesAt = appOutput.indexOf("PAGES ", pagesFrom);
    const auto pages = pagesAt < 0 ? QStringList()
                                   : QString::fromUtf8(
                                         appOutput.mid(pagesAt + 6, appOutput.indexOf('\n', pagesAt) - pagesAt - 6))
                                         .split(u' ', Qt::SkipEmptyParts);
    const auto skipped = parser.value(skipPages).split(u',', Qt::SkipEmptyParts);
    const int pageSpanMs = parser.value(pageSpan).toInt();
    // The same aim as a screen's: 100 ms of CPU per 10 s.
    const double pageAimMs = 100.0 * pageSpanMs / 10'000;
    out << "pages in the route table: " << pages.size() << Qt::endl;
    QStringList above;
    for (const auto &page : pages) {
        if (skipped.contains(page)) {
            out << "page " << page << ": left out (--skip-pages)" << Qt::endl;
            continue;
        }
        const int depth = command(u"push "_s + page);
        pumpFor(parser.value(pageQuiet).toInt());
        const double spent = measure(pid, pageSpanMs);
        report(u"page "_s + page, spent, pageAimMs, pageSpanMs);
        if (spent >= pageAimMs)
            above << page;
        // Back to the home page, however deep the page went.
        for (int left = 0; left < 5 && command(u"pop"_s) > 1; ++left)
            pumpFor(300);
        if (depth < 0)
            out << "  the app did not answer the push" << Qt::endl;
        pumpFor(1000);
    }
    out << "pages above the aim at rest: " << (above.isEmpty() ? u"none"_s : above.join(u", "_s)) << Qt::endl;
    xdotool({u"windowfocus"_s, windowId});
    pumpFor(500);

    // The connect tab: the first intention, by myself, one-on-one; the
    // guidelines prompt comes and nobody answers it.
    click(at(parser.value(connectTab)));
    pumpFor(3000);
    click({u"640"_s, u"604"_s});
    pumpFor(2000);
    click({u"640"_s, u"584"_s});
    pumpFor(2000);
    // A click that opens a screen, then the pointer left resting away from
    // it while nothing happens; false when the screen never came.
    const auto openAndRest = [&](const QStringList &point, const QByteArray &marker, const QString &screen) {
        click(point);
        if (!waitForOutput(process, marker, 15'000)) {
            out << "the " << screen << " did not open" << Qt::endl;
            return false;
        }
        xdotool({u"mousemove"_s, u"640"_s, u"400"_s});
        out << screen << ": waiting " << quietMs / 1000 << " s without input" << Qt::endl;
        pumpFor(quietMs);
        return true;
    };
    if (!openAndRest({u"640"_s, u"640"_s}, "ENTERING VIDEO CHAT FLOW", u"guidelines prompt"_s))
        return 1;
    report(u"guidelines prompt, unanswered"_s, measure(pid, spanMs), 100, spanMs);

    // "I Understand": the waiting screen, searching while nobody comes.
    if (!openAndRest({u"640"_s, u"526"_s}, "push MatchmakingWaitingScreen", u"waiting screen"_s))
        return 1;
    if (appOutput.contains("MATCHED!")) {
        out << "the stand-in matched someone: start it with --scripted-match-after=-1" << Qt::endl;
        return 1;
    }
    report(u"waiting screen, at rest"_s, measure(pid, spanMs), 400, spanMs);

    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    return 0;
}
