#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcSignIn)

namespace tovana {

// The sign-in screen's log lines start with this, and so do those of the
// post-sign-in checks it hands over to.
inline const QString kAuthScreenLogTag = QStringLiteral("[UnifiedAuthScreen] ");

} // namespace tovana
