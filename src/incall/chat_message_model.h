#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The rows of a call's chat history: the lines in order, then the partner's
// typing row, then the local one. A line adds one row; past kKeptLines the
// oldest line goes, and droppedCount says how many went, so the sheet can say
// so. Each row has "kind" ("message", "partnerTyping", "localTyping"),
// "sender", "senderId", "text", "timestamp" and "isOwn".
class ChatMessageModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat feature keeps the call's lines")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY countChanged)
    Q_PROPERTY(bool typingRowShown READ typingRowShown NOTIFY countChanged)
    Q_PROPERTY(int droppedCount READ droppedCount NOTIFY droppedCountChanged)
    Q_PROPERTY(int keptLines READ keptLines CONSTANT)

public:
    // What one call keeps: enough for any conversation, little enough that a
    // partner's flood cannot grow the app.
    static constexpr int kKeptLines = 500;

    enum Role {
        KindRole = Qt::UserRole + 1,
        SenderRole,
        SenderIdRole,
        TextRole,
        TimestampRole,
        IsOwnRole,
    };

    struct Line
    {
        QString senderId;
        QString sender;
        QString text;
        QString timestamp;
        bool isOwn = false;
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int messageCount() const { return static_cast<int>(_lines.size()); }
    [[nodiscard]] bool typingRowShown() const { return _partnerTyping || _localTyping; }
    [[nodiscard]] int droppedCount() const { return _droppedCount; }
    [[nodiscard]] static int keptLines() { return kKeptLines; }
    [[nodiscard]] const QList<Line> &lines() const { return _lines; }
    // A line as the panels read it: "sender", "senderId", "text", "timestamp", "isOwn".
    [[nodiscard]] static QVariantMap lineMap(const Line &line);

    void append(const Line &line);
    void setTyping(bool partnerTyping, bool localTyping);

Q_SIGNALS:
    void countChanged();
    void droppedCountChanged();

private:
    [[nodiscard]] int _typingRows() const { return int(_partnerTyping) + int(_localTyping); }

    QList<Line> _lines;
    bool _partnerTyping = false;
    bool _localTyping = false;
    int _droppedCount = 0;
};

// The chat-history sheet's scroll rule. The sheet remembers how many messages
// it has shown, from 0 each time it opens and again after each rebuild of its
// frame (the on-screen keyboard coming or going); a build with more messages
// than that scrolls to the end once, and while a typing row shows every build
// scrolls to the end. The sheet creates one per opening.
class ChatHistoryScroll : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // One build of the list: whether to scroll to its end after the frame.
    Q_INVOKABLE bool scrollAfterBuild(int messageCount, bool typingRowShown);
    // The sheet's frame was rebuilt: the next build counts from 0 again.
    Q_INVOKABLE void frameRebuilt() { _shownCount = 0; }
    [[nodiscard]] int shownCount() const { return _shownCount; }

    static constexpr int kScrollAnimationMs = 300;

private:
    int _shownCount = 0;
};

} // namespace tovana
