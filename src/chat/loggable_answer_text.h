#pragma once

#include <QString>
#include <QStringView>

namespace tovana {

// Answer text is the person's conversation: a log line gets its length only.
[[nodiscard]] inline QString loggableAnswerText(QStringView text)
{
    return QStringLiteral("<%1 chars>").arg(text.size());
}

} // namespace tovana
