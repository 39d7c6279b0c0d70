// Start-up benchmark: starts the app and a minimal Qt Quick window several
// times each, measures the time from process start to the first rendered
// frame and the resident memory once the window has settled, and prints the
// medians and their ratio. Run it under an X server (bench/run-startup does).
// --cold adds what a new user meets: every start with a fresh home and XDG
// folders (no font, shader or plugin caches, no settings) and a session bus
// of its own, printed beside the warm figures.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A value of -1 means not measured. The two are independent: a start that showed no frame in time
// can still have a memory figure. median() drops the negative ones.
struct Sample
{
    double firstFrameMs = -1;
    double rssMb = -1;
};

// The kernel gives VmRSS in kB, so a line with 204800 kB becomes 200 MB. Answers -1 when the
// process has already gone, as its status file went with it.
double residentMb(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const auto &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// A fresh home with its own session bus, made before the clock starts and
// gone after the run.
class ColdHome
{
public:
    ColdHome()
    {
        _bus.setProgram(u"dbus-daemon"_s);
        // With --nofork the bus stays our direct child, so the kill in the destructor reaches it.
        // The address goes to descriptor 1, which is the output read below.
        _bus.setArguments({u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        _bus.start();
        if (_bus.waitForStarted(5000)) {
            QElapsedTimer clock;
            clock.start();
            // The address may arrive in parts, so only the newline shows that it is whole. After 5
            // seconds the loop gives up with whatever has come.
            while (!_address.contains('\n') && clock.elapsed() < 5000) {
                _bus.waitForReadyRead(50);
                _address += _bus.readAllStandardOutput();
            }
        }
    }
    ~ColdHome()
    {
        // The bus is stopped here, before the members are destroyed, so it has ended or had 2
        // seconds to do so when the folder is removed.
        _bus.kill();
        _bus.waitForFinished(2000);
    }
    // Changes only the environment passed in. The folder and the bus belong to this object, so it
    // must outlive the process started with that environment.
    void apply(QProcessEnvironment &env) const
    {
        const QString home = _dir.path();
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
        env.insert(u"XDG_STATE_HOME"_s, home + u"/.local/state"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, home + u"/run"_s);
        QDir(home).mkpath(u"run"_s);
        // The XDG rules ask for a runtime folder that only its owner can access.
        QFile::setPermissions(home + u"/run"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray address = _address.trimmed();
        // Without an address of its own the run must not inherit the caller's session bus, so the
        // variable is taken out.
        if (!address.isEmpty())
            env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromUtf8(address));
        else
            env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    }

private:
    QTemporaryDir _dir;
    QProcess _bus;
    QByteArray _address;
};

// One start of one program: prepare the environment, start the clock, wait for the marker, let the
// window settle, read the memory, kill the process. Failures leave -1 in the sample instead of
// stopping the series.
Sample measure(const QString &program, const QStringList &args, int settleMs, bool cold = false)
{
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TOVANA_REPORT_FIRST_FRAME"_s, u"1"_s);
    // Lives until the function returns, which is after the process was killed, so the home and bus
    // last as long as the program needs them. Warm runs leave it empty.
    std::unique_ptr<ColdHome> home;
    if (cold) {
        home = std::make_unique<ColdHome>();
        home->apply(env);
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    // Started before process.start(), so the cost of creating the process is part of the figure.
    clock.start();
    process.start(program, args);
    Sample sample;
    if (!process.waitForStarted(10'000))
        return sample;
    QByteArray out;
    while (clock.elapsed() < 30'000) {
        process.waitForReadyRead(50);
        // Output is gathered over all reads because the marker can be split between two of them.
        out += process.readAllStandardOutput();
        if (out.contains("FIRST_FRAME")) {
            sample.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        // Checked after the read, so a marker printed just before the program ended still counts.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    QThread::msleep(settleMs);
    // Has to come before the kill, since the figure is read from the live process.
    sample.rssMb = residentMb(process.processId());
    process.kill();
    process.waitForFinished(5000);
    return sample;
}

// Failed samples are dropped first, so they do not pull the result down. An even count averages
// the middle two: -1, 400, 420, 440, 500 gives 430. With nothing left the answer is -1.
double median(QList<double> values)
{
    values.removeIf([](double v) { return v < 0; });
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption runs(u"runs"_s, u"Starts per program."_s, u"n"_s, u"7"_s);
    QCommandLineOption settle(u"settle"_s, u"Milliseconds to wait after the first frame before reading memory."_s,
                              u"ms"_s, u"2000"_s);
    QCommandLineOption cold(u"cold"_s, u"Also start each with a fresh home and a session bus of its own."_s);
    parser.addOption(runs);
    parser.addOption(settle);
    parser.addOption(cold);
    parser.addPositionalArgument(u"app"_s, u"The app executable."_s);
    parser.addPositionalArgument(u"minimal"_s, u"The minimal window executable."_s);
    parser.process(app);
    const auto positional = parser.positionalArguments();
    // showHelp() ends the program with code 2, so both positional arguments exist from here on.
    if (positional.size() != 2)
        parser.showHelp(2);

    QTextStream out(stdout);
    // Text that is not a number gives 0: no starts, medians of -1 and exit code 1.
    const int n = parser.value(runs).toInt();
    // Runs one whole series, warm or cold, and prints it. Answers true when both programs have a
    // median first frame, for which one successful start of each is enough.
    const auto series = [&](bool cold) {
        QList<double> appFrame, appRss, minFrame, minRss;
        const QString label = cold ? u"cold "_s : QString();
        for (int i = 0; i < n; ++i) {
            // Alternate the two so that cache and load effects fall on both alike.
            const auto m = measure(positional[1], {}, parser.value(settle).toInt(), cold);
            minFrame << m.firstFrameMs;
            minRss << m.rssMb;
            const auto a = measure(positional[0], {}, parser.value(settle).toInt(), cold);
            appFrame << a.firstFrameMs;
            appRss << a.rssMb;
            // Qt::endl flushes, so progress shows after each pair of starts.
            out << label << "run " << i + 1 << ": app " << a.firstFrameMs << " ms, " << a.rssMb << " MB; minimal "
                << m.firstFrameMs << " ms, " << m.rssMb << " MB" << Qt::endl;
        }
        const double af = median(appFrame), mf = median(minFrame), ar = median(appRss), mr = median(minRss);
        const QString kind = cold ? u"cold, fresh home and own session bus"_s : u"warm"_s;
        out << Qt::fixed << qSetRealNumberPrecision(1);
        // The ratio is app over minimal window, so 520 ms against 400 ms prints 1.30. Without a
        // usable minimal figure it prints -1 and avoids the division.
        out << "first frame, " << kind << " (median of " << n << "): app " << af << " ms, minimal window " << mf
            << " ms, ratio " << qSetRealNumberPrecision(2) << (mf > 0 ? af / mf : -1) << " (aim <= 1.30)" << Qt::endl;
        out << qSetRealNumberPrecision(1) << "resident memory, " << kind << " (median): app " << ar
            << " MB, minimal window " << mr << " MB, difference " << (ar - mr) << " MB (aim <= 40 MB)" << Qt::endl;
        // Drops the fixed notation and precision set above, so the run lines of a following cold
        // series are formatted like the warm ones.
        out.reset();
        return af >= 0 && mf >= 0;
    };
    bool ok = series(false);
    // series(true) stands first so that the cold series runs even after a failed warm one.
    if (parser.isSet(cold))
        ok = series(true) && ok;
    return ok ? 0 : 1;
}
