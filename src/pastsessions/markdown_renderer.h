#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QQmlEngine>

namespace tovana {

// Turns the backend's Markdown into the rich text a Text item shows. Raw
// HTML in the Markdown is not interpreted, images are dropped (nothing
// remote is ever loaded), links stay visible text, list bullets take the
// given colour and paragraphs a line height of 1.5.
class MarkdownRenderer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(QColor bulletColor READ bulletColor WRITE setBulletColor NOTIFY styleChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY styleChanged)
    Q_PROPERTY(QString html READ html NOTIFY htmlChanged)
public:
    using QObject::QObject;

    [[nodiscard]] QString markdown() const { return _markdown; }
    void setMarkdown(const QString &markdown);
    [[nodiscard]] QColor bulletColor() const { return _bulletColor; }
    void setBulletColor(const QColor &color);
    [[nodiscard]] QFont font() const { return _font; }
    void setFont(const QFont &font);
    [[nodiscard]] QString html() const { return _html; }

    [[nodiscard]] static QString toHtml(const QString &markdown, const QColor &bulletColor, const QFont &font = {});

Q_SIGNALS:
    void markdownChanged();
    void styleChanged();
    void htmlChanged();

private:
    void render();

    QString _markdown;
    QColor _bulletColor{Qt::black};
    QFont _font;
    QString _html;
};

} // namespace tovana
