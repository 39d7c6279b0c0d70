// Idle-cost benchmark: starts the app, leaves it alone and prints the CPU time
// it spends in a measuring span, in four situations: on the sign-in screen
// and on the talk tab after a quiet spell long enough for the decorative
// loops to stop; on the talk tab just after input, loops running; and with
// the window inactive (another window has the focus) while no answer streams.
// It signs in as a person would, with xdotool, so it needs an X server, the
// stand-in and xdotool (bench/run-idle-cost brings all three).
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QTextStream>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

// CPU time of every thread of the process, in milliseconds. The scheduler's
// per-thread figures are in nanoseconds; the process's clock-tick total is
// too coarse for a span that should cost a few milliseconds.
double cpuMs(qint64 pid)
{
    double ns = 0;
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const auto &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + u"/schedstat"_s));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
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

double measure(qint64 pid, int ms)
{
    const double before = cpuMs(pid);
    pumpFor(ms);
    return cpuMs(pid) - before;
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
    parser.addOptions({quiet, span, email, password, emailButton, talkTab});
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
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(parser.positionalArguments().first(), {});
    if (!process.waitForStarted(10'000)) {
        out << "the app did not start" << Qt::endl;
        return 1;
    }
    const qint64 pid = process.processId();
    QByteArray printed;
    QElapsedTimer waited;
    waited.start();
    while (!printed.contains("FIRST_FRAME") && waited.elapsed() < 30'000) {
        process.waitForReadyRead(100);
        printed += process.readAllStandardOutput();
    }
    if (!printed.contains("FIRST_FRAME")) {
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
    pumpFor(6000);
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

    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    return 0;
}
