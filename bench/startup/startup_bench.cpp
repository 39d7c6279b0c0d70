// Start-up benchmark: starts the app and a minimal Qt Quick window several
// times each, measures the time from process start to the first rendered
// frame and the resident memory once the window has settled, and prints the
// medians and their ratio. Run it under an X server (bench/run-startup does).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct Sample
{
    double firstFrameMs = -1;
    double rssMb = -1;
};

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

Sample measure(const QString &program, const QStringList &args, int settleMs)
{
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TOVANA_REPORT_FIRST_FRAME"_s, u"1"_s);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    Sample sample;
    if (!process.waitForStarted(10'000))
        return sample;
    QByteArray out;
    while (clock.elapsed() < 30'000) {
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
        if (out.contains("FIRST_FRAME")) {
            sample.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        if (process.state() == QProcess::NotRunning)
            break;
    }
    QThread::msleep(settleMs);
    sample.rssMb = residentMb(process.processId());
    process.kill();
    process.waitForFinished(5000);
    return sample;
}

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
    parser.addOption(runs);
    parser.addOption(settle);
    parser.addPositionalArgument(u"app"_s, u"The app executable."_s);
    parser.addPositionalArgument(u"minimal"_s, u"The minimal window executable."_s);
    parser.process(app);
    const auto positional = parser.positionalArguments();
    if (positional.size() != 2)
        parser.showHelp(2);

    QTextStream out(stdout);
    const int n = parser.value(runs).toInt();
    QList<double> appFrame, appRss, minFrame, minRss;
    for (int i = 0; i < n; ++i) {
        // Alternate the two so that cache and load effects fall on both alike.
        const auto m = measure(positional[1], {}, parser.value(settle).toInt());
        minFrame << m.firstFrameMs;
        minRss << m.rssMb;
        const auto a = measure(positional[0], {}, parser.value(settle).toInt());
        appFrame << a.firstFrameMs;
        appRss << a.rssMb;
        out << "run " << i + 1 << ": app " << a.firstFrameMs << " ms, " << a.rssMb << " MB; minimal " << m.firstFrameMs
            << " ms, " << m.rssMb << " MB" << Qt::endl;
    }
    const double af = median(appFrame), mf = median(minFrame), ar = median(appRss), mr = median(minRss);
    out << Qt::fixed << qSetRealNumberPrecision(1);
    out << "first frame (median of " << n << "): app " << af << " ms, minimal window " << mf << " ms, ratio "
        << qSetRealNumberPrecision(2) << (mf > 0 ? af / mf : -1) << " (aim <= 1.30)" << Qt::endl;
    out << qSetRealNumberPrecision(1) << "resident memory (median): app " << ar << " MB, minimal window " << mr
        << " MB, difference " << (ar - mr) << " MB (aim <= 40 MB)" << Qt::endl;
    return af < 0 || mf < 0 ? 1 : 0;
}
