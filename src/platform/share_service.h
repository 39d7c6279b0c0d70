#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace tovana {

// Hands a text to whatever the platform shares with: a share sheet where
// there is one. On the desktop there is none, so the text goes to the
// clipboard and the person is told (notice), which the app root shows as a
// toast.
class ShareService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ShareService() override = default;

    // Puts the text on the clipboard; false when the clipboard did not take it.
    Q_INVOKABLE virtual bool copyText(const QString &text) = 0;
    // Offers the text to share; the outcome is not reported back.
    Q_INVOKABLE virtual void share(const QString &text, const QString &subject = {}) = 0;

Q_SIGNALS:
    // A short confirmation for the person ("Copied to clipboard").
    void notice(const QString &message);
};

// The desktop's: the system clipboard, and a notice once it holds the text.
class DesktopShareService final : public ShareService
{
    Q_OBJECT
public:
    using ShareService::ShareService;

    bool copyText(const QString &text) override;
    void share(const QString &text, const QString &subject = {}) override;
};

// Records what was copied and shared, for tests; copying fails while
// clipboardRefuses is set.
class RecordingShareService final : public ShareService
{
    Q_OBJECT
public:
    using ShareService::ShareService;

    struct Shared
    {
        QString text;
        QString subject;
    };

    bool copyText(const QString &text) override;
    void share(const QString &text, const QString &subject = {}) override;

    bool clipboardRefuses = false;
    QStringList copied;
    QList<Shared> shared;
};

} // namespace tovana
