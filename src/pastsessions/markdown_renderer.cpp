/*
 * Converts Markdown to styled HTML through a temporary QTextDocument that is edited in place.
 * toHtml() parses, then drops images, rewrites list markers and sets the line height before
 * exporting. The setters store a changed value, emit its signal and call render(), which publishes
 * the HTML only when it differs.
 */
#include "markdown_renderer.h"

#include <cmath>

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

void dropImages(QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Ranges are collected first because removing text while walking the block's fragments
        // would upset the iterator.
        QList<std::pair<int, int>> images;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                images.append({fragment.position(), fragment.length()});
        }
        // Back to front, so the earlier positions stay right.
        for (auto image = images.crbegin(); image != images.crend(); ++image) {
            QTextCursor cursor(&document);
            cursor.setPosition(image->first);
            cursor.setPosition(image->first + image->second, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }
}

// Replaces each list marker by the marker's own text in the bullet colour,
// since a rich-text list draws its bullets in the text colour.
void recolourBullets(QTextDocument &document, const QColor &bulletColor)
{
    // Every marker is read before any item leaves its list: removing an item
    // renumbers the ones after it.
    struct Item
    {
        QTextBlock block;
        QString marker;
        int indent;
    };
    QList<Item> items;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextList *list = block.textList();
        if (!list)
            continue;
        const auto style = list->format().style();
        // Qt numbers its list styles downwards from disc at -1 to decimal at -4, with letters and
        // roman numerals below that, so this comparison picks the numbered kinds.
        const bool ordered = style <= QTextListFormat::ListDecimal;
        items.append({block, ordered ? list->itemText(block) + u' ' : u"\u2022  "_s, list->format().indent()});
    }
    for (const Item &item : items) {
        item.block.textList()->remove(item.block);
        QTextCursor cursor(item.block);
        QTextCharFormat markerFormat = item.block.charFormat();
        markerFormat.setForeground(bulletColor);
        markerFormat.setFontWeight(QFont::Bold);
        // The marker hangs in the margin: wrapped lines start under the
        // item's text, as they would in a list.
        const QFont markerFont = markerFormat.font().resolve(document.defaultFont());
        const qreal hang = std::ceil(QFontMetricsF(markerFont).horizontalAdvance(item.marker));
        // Read after the block has left its list. A format taken earlier would still name the list
        // and put the block back into it.
        QTextBlockFormat format = item.block.blockFormat();
        format.setIndent(std::max(1, item.indent));
        format.setLeftMargin(format.leftMargin() + hang);
        // Cancels the added margin on the first line only. A marker 18.3 wide gives a hang of 19:
        // wrapped lines start 19 further in, while the marker starts at the old edge.
        format.setTextIndent(-hang);
        cursor.setBlockFormat(format);
        cursor.insertText(item.marker, markerFormat);
    }
}

void spaceLines(QTextDocument &document)
{
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    // Merging changes the line height alone and keeps the indents and margins set for list items.
    cursor.mergeBlockFormat(format);
}

} // namespace

QString MarkdownRenderer::toHtml(const QString &markdown, const QColor &bulletColor, const QFont &font)
{
    QTextDocument document;
    // Must come before the bullets are reworked, since marker widths are measured with this font.
    document.setDefaultFont(font);
    // MarkdownNoHTML makes the parser treat HTML tags in the input as plain text.
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                   | QTextDocument::MarkdownNoHTML));
    dropImages(document);
    recolourBullets(document, bulletColor);
    spaceLines(document);
    return document.toHtml();
}

void MarkdownRenderer::setMarkdown(const QString &markdown)
{
    if (_markdown == markdown)
        return;
    _markdown = markdown;
    Q_EMIT markdownChanged();
    render();
}

void MarkdownRenderer::setBulletColor(const QColor &color)
{
    if (_bulletColor == color)
        return;
    _bulletColor = color;
    Q_EMIT styleChanged();
    render();
}

void MarkdownRenderer::setFont(const QFont &font)
{
    if (_font == font)
        return;
    _font = font;
    Q_EMIT styleChanged();
    render();
}

void MarkdownRenderer::render()
{
    // Empty Markdown gives an empty string rather than the HTML of an empty document, so a style
    // change without text emits no htmlChanged.
    const QString html = _markdown.isEmpty() ? QString() : toHtml(_markdown, _bulletColor, _font);
    if (html == _html)
        return;
    _html = html;
    Q_EMIT htmlChanged();
}

} // namespace tovana
