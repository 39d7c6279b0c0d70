#include "share_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcShareService, "tovana.platform.share")

using namespace Qt::StringLiterals;

namespace tovana {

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

} // namespace tovana
