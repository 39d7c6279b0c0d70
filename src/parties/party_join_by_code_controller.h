#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// Joining a party by its share code. The code is resolved to its party and
// the party shown (intent, leader, members, all from the backend); only the
// person's "Join" joins it, and the lobby then replaces this screen. A link
// can come from anyone, so nothing joins on opening.
class PartyJoinByCodeController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString shareCode READ shareCode WRITE setShareCode NOTIFY shareCodeChanged)
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    // What the spinner says while looking the party up or joining it.
    Q_PROPERTY(QString progressText READ progressText NOTIFY stageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stageChanged)
    Q_PROPERTY(QString intent READ intent NOTIFY partyChanged)
    Q_PROPERTY(QString intentEmoji READ intentEmoji NOTIFY partyChanged)
    Q_PROPERTY(QString intentTitle READ intentTitle NOTIFY partyChanged)
    Q_PROPERTY(QString leaderName READ leaderName NOTIFY partyChanged)
    Q_PROPERTY(QStringList memberNames READ memberNames NOTIFY partyChanged)
    Q_PROPERTY(QString memberCountText READ memberCountText NOTIFY partyChanged)
public:
    // LookingUp -> Preview -> Joining -> (the lobby), or Error from any of them.
    enum class Stage { LookingUp, Preview, Joining, Error };
    Q_ENUM(Stage)

    static constexpr int kDefaultMaxSize = 4;

    explicit PartyJoinByCodeController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QString shareCode() const { return _shareCode; }
    void setShareCode(const QString &code);

    [[nodiscard]] Stage stage() const { return _stage; }
    [[nodiscard]] QString progressText() const;
    [[nodiscard]] QString errorMessage() const;
    [[nodiscard]] QString intent() const { return _intent; }
    [[nodiscard]] QString intentEmoji() const;
    [[nodiscard]] QString intentTitle() const;
    [[nodiscard]] QString leaderName() const { return _leaderName; }
    [[nodiscard]] QStringList memberNames() const { return _memberNames; }
    [[nodiscard]] QString memberCountText() const;
    [[nodiscard]] QString partyId() const { return _partyId; }

    void classBegin() override {}
    // The page is built: the look-up starts.
    void componentComplete() override;

    // Looks the code up (once; the page starts it when it is built).
    Q_INVOKABLE void start();
    // The person's confirmation: joins the party shown.
    Q_INVOKABLE void join();
    Q_INVOKABLE void goBack();

Q_SIGNALS:
    void servicesChanged();
    void shareCodeChanged();
    void stageChanged();
    void partyChanged();

private:
    QCoro::Task<> _lookUp();
    QCoro::Task<> _join();
    void _showError(const QString &message);
    void _setStage(Stage stage);

    QPointer<AppServices> _services;
    QString _shareCode;
    bool _started = false;
    Stage _stage = Stage::LookingUp;
    QString _errorMessage;
    QString _partyId;
    QString _intent;
    QString _leaderName;
    QStringList _memberNames;
    int _maxSize = kDefaultMaxSize;
};

} // namespace tovana
