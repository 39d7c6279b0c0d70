#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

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
    // Offers a file (a clip the caller downloaded) together with a text. The
    // file stays the caller's; it must outlive the offer.
    virtual void shareFile(const QString &filePath, const QString &suggestedName, const QString &text) = 0;

    // The view's answer to saveRequested: copies the offered file there
    // (replacing a file of that name); notice says how it went.
    bool saveFile(const QString &filePath, const QUrl &destination);

Q_SIGNALS:
    // A short confirmation for the person ("Copied to clipboard").
    void notice(const QString &message);
    // The file could not be kept: the person is told as a failure.
    void failure(const QString &message);
    // Where there is no share sheet the view asks where to save the file
    // (a save dialog) and answers with saveFile().
    void saveRequested(const QString &filePath, const QString &suggestedName);
};

// The desktop's: the system clipboard, and a notice once it holds the text.
class DesktopShareService final : public ShareService
{
    Q_OBJECT
public:
    using ShareService::ShareService;

    bool copyText(const QString &text) override;
    void share(const QString &text, const QString &subject = {}) override;
    // The text goes to the clipboard (with its notice) and the view is asked
    // where to save the file.
    void shareFile(const QString &filePath, const QString &suggestedName, const QString &text) override;
};

// Records what was copied and shared (files with their content), for tests; copying fails while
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

    struct SharedFile
    {
        QString path;
        QString suggestedName;
        QString text;
        QByteArray bytes; // the file's content when it was offered
    };

    bool copyText(const QString &text) override;
    void share(const QString &text, const QString &subject = {}) override;
    void shareFile(const QString &filePath, const QString &suggestedName, const QString &text) override;

    bool clipboardRefuses = false;
    QStringList copied;
    QList<Shared> shared;
    QList<SharedFile> sharedFiles;
};

} // namespace tovana
