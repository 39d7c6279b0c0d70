#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>

class QLocalServer;

namespace tovana {

// Where incoming app links come from: the link that launched the app and the
// links that reach it while it runs.
class LinkSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The launch link; empty text when there is none. May raise.
    virtual QCoro::Task<QString> initialLink() = 0;

    static LinkSource &instance();
    // Installs a source for the whole process (tests); nullptr restores the default one.
    static void setInstance(std::shared_ptr<LinkSource> source);

Q_SIGNALS:
    // A non-empty link text that reached the running app.
    void linkReceived(const QString &link);
    void errorOccurred(const QString &error);
};

// The desktop's links: the launch link is the first command-line argument
// that carries a scheme; a second start of the app hands its link to the
// running one over a per-user local socket and exits. The socket lies in the
// user's private runtime folder (a per-user pipe name on Windows), and both
// ends refuse a peer that runs as another user.
class SingleInstanceLinkSource final : public LinkSource
{
    Q_OBJECT
public:
    explicit SingleInstanceLinkSource(QStringList arguments = {}, QObject *parent = nullptr);
    ~SingleInstanceLinkSource() override;

    QCoro::Task<QString> initialLink() override;

    // Starts receiving links from later starts of the app.
    bool listen(const QString &serverName = defaultServerName());
    // True when a running instance took the link (this process can then quit).
    static bool forwardToRunningInstance(const QString &link, const QString &serverName = defaultServerName());

    [[nodiscard]] static QString launchLinkFromArguments(const QStringList &arguments);
    // Empty when no private place exists; links are then not shared.
    [[nodiscard]] static QString defaultServerName();

    // A forwarded link longer than this is dropped.
    static constexpr qsizetype kMaxLinkBytes = 4096;

private:
    void _onNewConnection();

    QStringList _arguments;
    QLocalServer *_server = nullptr;
};

// A scriptable source for tests.
class FakeLinkSource final : public LinkSource
{
    Q_OBJECT
public:
    QCoro::Task<QString> initialLink() override;

    void deliver(const QString &link) { Q_EMIT linkReceived(link); }

    QString launchLink;
    bool failInitialLink = false;
    int initialLinkQueries = 0;
};

} // namespace tovana
