// tovana-standin: the local stand-in backend that `scripts/run` starts for the app.
#include "routes_identity.h"
#include "standin_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Local stand-in for the Tovana backend"_s);
    parser.addHelpOption();
    QCommandLineOption portOption(u"port"_s, u"Port to listen on (loopback only)."_s, u"port"_s, u"8765"_s);
    parser.addOption(portOption);
    parser.process(app);

    tovana::standin::StandinBackend backend;
    if (!backend.listen(parser.value(portOption).toUShort())) {
        QTextStream(stderr) << "tovana-standin: cannot listen on port " << parser.value(portOption) << "\n";
        return 1;
    }
    QTextStream(stdout) << "tovana-standin listening on " << backend.origin() << Qt::endl;
    QTextStream(stdout) << "Demo account: " << backend.demo().email << " / "
                        << tovana::standin::IdentityArea::kDemoPassword << Qt::endl;
    return app.exec();
}
