#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// Sizes of the component package's buttons, with their metrics.
class ButtonSize : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Value { Small, Medium, Large };
    Q_ENUM(Value)

    struct Metrics
    {
        int height;
        int fontSize;
        int iconSize;
        int horizontalInset;
        int verticalInset;
        int cornerRadius;
        int spinnerSize;
    };

    using QObject::QObject;

    [[nodiscard]] static Metrics metricsOf(Value size);
    // {height, fontSize, iconSize, horizontalInset, verticalInset, cornerRadius, spinnerSize}
    Q_INVOKABLE QVariantMap metrics(int size) const;
};

} // namespace tovana
