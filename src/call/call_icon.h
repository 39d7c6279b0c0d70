#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The call view's glyphs, drawn on a 24-unit grid in one colour: media
// (mic, mic_off, videocam, videocam_off, switch_camera, call_end, headset,
// volume_up, volume_down), navigation (arrow_up, arrow_down, chevron_left,
// close), the utility bar (chat, dice, more), people and states (person,
// heart, heart_outline, verified, wifi, wifi_off, pause_circle, timer,
// warning, error, grid, featured_video).
class CallIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit CallIcon(QQuickItem *parent = nullptr);

    [[nodiscard]] static QStringList glyphNames();
    void paint(QPainter *painter) override;

    [[nodiscard]] QString name() const { return _name; }
    void setName(const QString &name);
    [[nodiscard]] QColor color() const { return _color; }
    void setColor(const QColor &color);

Q_SIGNALS:
    void nameChanged();
    void colorChanged();

private:
    QString _name;
    QColor _color = Qt::white;
};

} // namespace tovana
