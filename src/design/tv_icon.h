#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The design layer's glyphs, drawn on a 24-unit grid and scaled to the item,
// in any colour: "arrow_back", "chevron_right", "check_circle",
// "error_circle", "info_circle", "warning", "check_circle_outline",
// "error_outline", "warning_outline", "eye", "eye_off", "more_vert".
class TvIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ iconSize WRITE setIconSize NOTIFY sizeChanged)
public:
    explicit TvIcon(QQuickItem *parent = nullptr);

    [[nodiscard]] static bool hasGlyph(const QString &name);
    [[nodiscard]] static QStringList glyphNames();
    void paint(QPainter *painter) override;

    [[nodiscard]] QString name() const { return _name; }
    void setName(const QString &name);
    [[nodiscard]] QColor color() const { return _color; }
    void setColor(const QColor &color);
    [[nodiscard]] qreal iconSize() const { return _size; }
    void setIconSize(qreal size);

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void sizeChanged();

private:
    QString _name;
    QColor _color = Qt::white;
    qreal _size = 24;
};

} // namespace tovana
