#pragma once

#include <QString>
#include <QUrl>

namespace tovana {

// Where backend requests go.
class ApiConfig
{
public:
    // The backend origin, fixed at build time.
    [[nodiscard]] static QString dynamicBaseUrl();

    // The origin, a "/" unless the path already starts with one, and the
    // path (which may carry its own query).
    [[nodiscard]] static QUrl urlFor(const QString &path);
};

} // namespace tovana
