/*
 * Copies text to the clipboard and files to a place the person picks, telling the view the result
 * through signals. Sharing a file takes two steps: shareFile() emits saveRequested, and the view
 * answers with saveFile(), which does the copying. The recording variant stores what it was given
 * in lists instead.
 */
#include "share_service.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcShareService, "tovana.platform.share")

using namespace Qt::StringLiterals;

namespace tovana {

bool ShareService::saveFile(const QString &filePath, const QUrl &destination)
{
    // A URL that is not a local file gives an empty target, which ends in the failure signal.
    const auto target = destination.isLocalFile() ? destination.toLocalFile() : QString();
    bool saved = false;
    // Saving a file onto itself is refused, since removing the target would delete the source. A
    // target that does not exist yet has an empty canonical path, so it passes.
    if (!target.isEmpty() && QFileInfo(filePath).isFile()
        && QFileInfo(target).canonicalFilePath() != QFileInfo(filePath).canonicalFilePath()) {
        // A file the person chose to replace is replaced whole.
        if (QFileInfo::exists(target))
            QFile::remove(target);
        saved = QFile::copy(filePath, target);
    }
    if (saved) {
        Q_EMIT notice(u"Saved "_s + QFileInfo(target).fileName());
    } else {
        qCDebug(lcShareService) << "Could not save the shared file";
        Q_EMIT failure(u"Could not save the clip"_s);
    }
    return saved;
}

bool DesktopShareService::copyText(const QString &text)
{
    // Without a GUI application (a headless tool) there is no clipboard.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *clipboard = app ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) {
        qCDebug(lcShareService) << "No clipboard to copy to";
        return false;
    }
    clipboard->setText(text);
    // Read back because setText() returns nothing; share() sends its notice only if the text
    // arrived.
    return clipboard->text() == text;
}

void DesktopShareService::share(const QString &text, const QString &subject)
{
    Q_UNUSED(subject);
    // The desktop has no share sheet: the text is put where the person can
    // paste it into any app.
    if (copyText(text))
        Q_EMIT notice(u"Copied to clipboard"_s);
}

void DesktopShareService::shareFile(const QString &filePath, const QString &suggestedName, const QString &text)
{
    if (!text.isEmpty())
        share(text);
    Q_EMIT saveRequested(filePath, suggestedName);
}

bool RecordingShareService::copyText(const QString &text)
{
    if (clipboardRefuses)
        return false;
    copied.append(text);
    return true;
}

void RecordingShareService::share(const QString &text, const QString &subject)
{
    shared.append({text, subject});
    Q_EMIT notice(u"Copied to clipboard"_s);
}

void RecordingShareService::shareFile(const QString &filePath, const QString &suggestedName, const QString &text)
{
    QFile file(filePath);
    // The content is read now because the caller may delete the file later; one that cannot be
    // opened is recorded with empty bytes.
    const auto bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    sharedFiles.append({filePath, suggestedName, text, bytes});
}

} // namespace tovana
