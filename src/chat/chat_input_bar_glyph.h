#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The bottom bar's and the attachment sheet's glyphs on a 24-unit grid, in
// any colour: "add", "mic", "keyboard", "arrow_upward", "close",
// "photo_library", "camera".
class ChatInputBarGlyph : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    explicit ChatInputBarGlyph(QQuickItem *parent = nullptr);

    [[nodiscard]] static bool hasGlyph(const QString &name);
    void paint(QPainter *painter) override;

    [[nodiscard]] QString name() const { return _name; }
    void setName(const QString &name);
    [[nodiscard]] QColor color() const { return _color; }
    void setColor(const QColor &color);

Q_SIGNALS:
    void changed();

private:
    QString _name;
    QColor _color = Qt::white;
};

} // namespace tovana
