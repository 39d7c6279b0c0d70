#pragma once

#include "foundation/report_type.h"
#include "messages/dm_records.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovana {

class AppServices;

// The conversation's header: who the conversation is with, the call buttons
// and the overflow menu's actions (profile, search, mute, remove friend,
// report, block).
class DmConversationHeader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the conversation's controller")

    Q_PROPERTY(QString name READ name NOTIFY conversationChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY conversationChanged)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY conversationChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY conversationChanged)
    Q_PROPERTY(QString memberCountText READ memberCountText NOTIFY conversationChanged)
    Q_PROPERTY(bool callsVisible READ callsVisible NOTIFY conversationChanged)
    Q_PROPERTY(bool profileEnabled READ profileEnabled NOTIFY conversationChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // What the confirmations of remove and block say.
    Q_PROPERTY(QString removeConfirmText READ removeConfirmText NOTIFY conversationChanged)
    Q_PROPERTY(QString blockConfirmText READ blockConfirmText NOTIFY conversationChanged)
    // One map per row: "value", "label", "icon", "tone" ("default",
    // "warning", "danger"), "enabled", "divider" (a line before the row).
    Q_PROPERTY(QVariantList menuRows READ menuRows NOTIFY menuRowsChanged)

public:
    DmConversationHeader(AppServices &services, QObject *parent = nullptr);
    ~DmConversationHeader() override;

    void setConversation(const DMChannel &channel, const QString &otherUserId, const QString &myUserId);

    [[nodiscard]] QString name() const;
    [[nodiscard]] QString avatarUrl() const;
    [[nodiscard]] bool isGroup() const;
    [[nodiscard]] int memberCount() const;
    [[nodiscard]] QString memberCountText() const;
    [[nodiscard]] bool callsVisible() const;
    [[nodiscard]] bool profileEnabled() const;
    [[nodiscard]] bool muted() const;
    [[nodiscard]] bool busy() const;
    [[nodiscard]] QVariantList menuRows() const;

    // Runs the row's action; a disabled or unknown value does nothing.
    Q_INVOKABLE void activate(const QString &value);
    Q_INVOKABLE void viewProfile();
    Q_INVOKABLE void search();
    Q_INVOKABLE void toggleMute();
    // Remove and block are confirmed by the view first.
    Q_INVOKABLE void removeFriend();
    Q_INVOKABLE void submitReport(const QString &reason, const QString &description);
    Q_INVOKABLE void block();
    Q_INVOKABLE void startCall(bool video);
    [[nodiscard]] QString removeConfirmText() const;
    [[nodiscard]] QString blockConfirmText() const;

signals:
    void conversationChanged();
    void mutedChanged();
    void busyChanged();
    void menuRowsChanged();
    void searchRequested();
    void pageRequested(const QString &name, const QVariantMap &arguments);
    void closeRequested();
    void errorRaised(const QString &text);
    // The view asks before removing or blocking, and opens the report dialog.
    void removeConfirmationRequested();
    void blockConfirmationRequested();
    void reportRequested();
    // A report finished: the dialog closes on success, shows the text else.
    void reportFinished(bool ok, const QString &errorText);

private:
    QCoro::Task<> _openProfile(QString userId);
    QCoro::Task<> _removeFriend(QString userId);
    QCoro::Task<> _report(QString userId, ReportType type, QString description);
    QCoro::Task<> _block(QString userId);
    void _setBusy(bool busy);

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tovana
