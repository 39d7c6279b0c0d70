#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace tovana {

class AppServices;

// What a person typed but did not send, one text per person and
// conversation, for as long as the app runs: leaving a conversation and
// coming back finds the words where they were.
class DmDrafts : public QObject
{
    Q_OBJECT
public:
    // The root's one store, made on first use.
    static DmDrafts &of(AppServices &services);

    [[nodiscard]] static QString key(const QString &userId, const QString &channelId);
    [[nodiscard]] QString text(const QString &key) const { return _texts.value(key); }
    // An empty text forgets the draft.
    void keep(const QString &key, const QString &text);

private:
    explicit DmDrafts(AppServices &services);

    QHash<QString, QString> _texts;
};

} // namespace tovana
