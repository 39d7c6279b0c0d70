#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace tovana {

class CallRoster;
class VideoRoomController;

// The call screen's developer sheet: buttons that put the call into the
// states and dialogs a person would otherwise need a second device for.
// Only a developer build offers it. What belongs to the roster it changes
// itself; the call's clock it asks the controller for by signal, the
// connection states it sets there; what belongs to the screen it asks for.
class CallDebugMenu : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
public:
    CallDebugMenu(VideoRoomController *controller, CallRoster *roster, QObject *parent = nullptr);

    // Runs one button of the sheet by its action name (the sheet closes
    // first). Unknown names do nothing.
    Q_INVOKABLE void run(const QString &action);

    // The screen's layout, as the sheet's summary names it.
    void setLayoutMode(const QString &mode);
    [[nodiscard]] QString summary() const;

Q_SIGNALS:
    void summaryChanged();
    // Screen-side actions.
    void layoutRequested(const QString &mode);
    void endCallDialogRequested();
    void optionsRequested();
    void partnerLeftDialogRequested();
    void partnerDisconnectedDialogRequested();
    void extensionModalRequested();
    void flagToggleRequested(const QString &flag);
    // One of the screen's sheets: "reactionsPicker" or "conversationHistory".
    void panelRequested(const QString &panel);
    void snackBarRequested(const QString &message);
    // The round's length to show; the controller sets it.
    void callDurationRequested(qint64 seconds);

private:
    void _usePipWithTwo();
    void _addParticipant();
    void _removeParticipant();
    void _togglePartner(bool microphone);

    QPointer<VideoRoomController> _controller;
    QPointer<CallRoster> _roster;
    QString _layoutMode = QStringLiteral("pip");
};

} // namespace tovana
