#include "tv_icon.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>

Q_LOGGING_CATEGORY(lcIcon, "tovana.design.icon")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Path data on a 24 by 24 grid, filled with the even-odd rule so inner
// shapes cut out of outer ones.
const QHash<QString, QString> &glyphs()
{
    static const QString ring = u"M12 2a10 10 0 1 0 0.001 0z M12 4a8 8 0 1 1 -0.001 0z "_s;
    static const QString disc = u"M12 2a10 10 0 1 0 0.001 0z "_s;
    static const QString check = u"M10.3 16.4 L6.2 12.3 L7.6 10.9 L10.3 13.6 L16.4 7.5 L17.8 8.9 Z"_s;
    static const QString bang = u"M11 6.5 H13 V13.5 H11 Z M11 15.5 H13 V17.5 H11 Z"_s;
    static const QString dotI = u"M11 10.5 H13 V17.5 H11 Z M11 6.5 H13 V8.5 H11 Z"_s;
    static const QString triangle = u"M12 2.6 L22.6 21 H1.4 Z "_s;
    static const QString triangleHole = u"M12 6.6 L19.1 19 H4.9 Z "_s;
    static const QString triBang = u"M11 9.5 H13 V14.5 H11 Z M11 15.8 H13 V17.8 H11 Z"_s;
    static const QString eye = u"M12 5 C6.6 5 2.8 8.5 1 12 C2.8 15.5 6.6 19 12 19 C17.4 19 21.2 15.5 23 12 "
                               "C21.2 8.5 17.4 5 12 5 Z M12 7.5 a4.5 4.5 0 1 0 0.001 0z "
                               "M12 9.5 a2.5 2.5 0 1 1 -0.001 0z"_s;
    static const QString sparkles = u"M10 3 L12 9 L18 11 L12 13 L10 19 L8 13 L2 11 L8 9 Z "
                                    "M18 2 L19 5 L22 6 L19 7 L18 10 L17 7 L14 6 L17 5 Z"_s;
    static const QString bubble = u"M4 3 H20 a2 2 0 0 1 2 2 V15 a2 2 0 0 1 -2 2 H7 L2 21.5 V5 a2 2 0 0 1 2 -2 Z"_s;
    static const QString search = u"M10 3.5 a6.5 6.5 0 1 0 0.001 0z M10 5.5 a4.5 4.5 0 1 1 -0.001 0z "
                                  "M14.6 13.2 L21 19.6 L19.6 21 L13.2 14.6 Z"_s;
    static const QString bell =
        u"M12 2.5 a1.5 1.5 0 0 1 1.5 1.5 V4.7 C16.3 5.4 18 7.9 18 11 V16 L20 18 V19 H4 V18 "
        "L6 16 V11 C6 7.9 7.7 5.4 10.5 4.7 V4 a1.5 1.5 0 0 1 1.5 -1.5 Z M10 20 H14 a2 2 0 0 1 -4 0 Z"_s;
    static const QHash<QString, QString> table = {
        {u"folder"_s, u"M3 5 a1 1 0 0 1 1 -1 H10 L12 6 H20 a1 1 0 0 1 1 1 V19 a1 1 0 0 1 -1 1 H4 a1 1 0 0 1 -1 -1 Z"_s},
        {u"description"_s, u"M6 2 H14 L20 8 V21 a1 1 0 0 1 -1 1 H6 a1 1 0 0 1 -1 -1 V3 a1 1 0 0 1 1 -1 Z "
                           "M8 12 H16 V13.5 H8 Z M8 16 H16 V17.5 H8 Z"_s},
        {u"arrow_back"_s, u"M20 10.9 H8.2 L13.4 5.7 L12 4.2 L4.2 12 L12 19.8 L13.4 18.3 L8.2 13.1 H20 Z"_s},
        {u"chevron_right"_s, u"M9.2 6.3 L10.6 4.9 L17.7 12 L10.6 19.1 L9.2 17.7 L14.9 12 Z"_s},
        {u"check_circle"_s, disc + check},
        {u"error_circle"_s, disc + bang},
        {u"info_circle"_s, disc + dotI},
        {u"warning"_s, triangle + triBang},
        {u"check_circle_outline"_s, ring + check},
        {u"error_outline"_s, ring + bang},
        {u"warning_outline"_s, triangle + triangleHole + triBang},
        {u"eye"_s, eye},
        {u"eye_off"_s, eye + u" M3.4 2 L22 20.6 L20.6 22 L2 3.4 Z"_s},
        {u"more_vert"_s, u"M12 4a2 2 0 1 0 0.001 0z M12 10a2 2 0 1 0 0.001 0z M12 16a2 2 0 1 0 0.001 0z"_s},
        // The app shell's header, tabs, drawer, menu and notification screens.
        {u"menu"_s, u"M3 6 H21 V8 H3 Z M3 11 H21 V13 H3 Z M3 16 H21 V18 H3 Z"_s},
        {u"auto_awesome"_s, sparkles},
        {u"auto_awesome_outlined"_s, sparkles},
        {u"play_circle_outline"_s, ring + u"M10 8 L16 12 L10 16 Z"_s},
        {u"videocam"_s, u"M3 6 H15 a1 1 0 0 1 1 1 V10.5 L21 7 V17 L16 13.5 V17 a1 1 0 0 1 -1 1 H3 "
                        "a1 1 0 0 1 -1 -1 V7 a1 1 0 0 1 1 -1 Z"_s},
        {u"chat_bubble_outline"_s, bubble + u" M4 5 V16.7 L6.2 15 H20 V5 Z"_s},
        {u"edit_square"_s, u"M4 4 H13 V6 H6 V18 H18 V11 H20 V20 H4 Z M17.6 3 L21 6.4 L12.4 15 H9 V11.6 Z"_s},
        {u"search"_s, search},
        {u"search_off"_s, search + u" M3.4 2 L22 20.6 L20.6 22 L2 3.4 Z"_s},
        {u"close"_s, u"M6.4 5 L12 10.6 L17.6 5 L19 6.4 L13.4 12 L19 17.6 L17.6 19 L12 13.4 L6.4 19 L5 17.6 "
                     "L10.6 12 L5 6.4 Z"_s},
        {u"person_outline"_s,
         u"M12 4 a4 4 0 1 0 0.001 0z M12 6 a2 2 0 1 1 -0.001 0z M4 20 V18 C4 15 9 13.5 12 13.5 "
         "C15 13.5 20 15 20 18 V20 Z M6 18 H18 C18 16.5 14.5 15.5 12 15.5 C9.5 15.5 6 16.5 6 18 Z"_s},
        {u"settings"_s, u"M10 2 H14 L14.5 5 L17 6.2 L19.6 4.4 L21.6 7.9 L19.3 9.9 V14.1 L21.6 16.1 L19.6 19.6 L17 17.8 "
                        "L14.5 19 L14 22 H10 L9.5 19 L7 17.8 L4.4 19.6 L2.4 16.1 L4.7 14.1 V9.9 L2.4 7.9 L4.4 4.4 "
                        "L7 6.2 L9.5 5 Z M12 8.5 a3.5 3.5 0 1 0 0.001 0z"_s},
        {u"support_agent"_s, u"M12 2 a9 9 0 0 0 -9 9 V16 a2 2 0 0 0 2 2 H7 V11 H5 a7 7 0 0 1 14 0 H17 V18 H19 V19 "
                             "H13 V21 H19 a2 2 0 0 0 2 -2 V11 a9 9 0 0 0 -9 -9 Z"_s},
        {u"privacy_tip_outlined"_s,
         u"M12 1.5 L20.5 5 V11 C20.5 16.5 16.8 21 12 22.5 C7.2 21 3.5 16.5 3.5 11 V5 Z "
         "M12 3.7 L5.5 6.4 V11 C5.5 15.4 8.4 19.2 12 20.4 C15.6 19.2 18.5 15.4 18.5 11 V6.4 Z "
         "M11 10.5 H13 V16.5 H11 Z M11 7 H13 V9 H11 Z"_s},
        {u"arrow_back_ios_new"_s, u"M16.6 3.4 L15.2 2 L5.2 12 L15.2 22 L16.6 20.6 L8 12 Z"_s},
        {u"arrow_forward_ios"_s, u"M7.4 3.4 L8.8 2 L18.8 12 L8.8 22 L7.4 20.6 L16 12 Z"_s},
        {u"notifications"_s, bell},
        {u"notifications_active"_s, bell},
        {u"notifications_off"_s, bell + u" M3.4 2 L22 20.6 L20.6 22 L2 3.4 Z"_s},
        {u"schedule"_s, ring + u"M11 7 H13 V11.6 L16.5 13.7 L15.5 15.4 L11 12.7 Z"_s},
        {u"insights"_s, u"M3 17 L9 11 L13 15 L21 7 L22.4 8.4 L13 17.8 L9 13.8 L4.4 18.4 Z"_s},
        {u"announcement"_s, bubble + u" M11 6 H13 V11 H11 Z M11 12.5 H13 V14.5 H11 Z"_s},
        {u"refresh"_s, u"M12 4 a8 8 0 1 0 7.75 10 H17.65 a6 6 0 1 1 -1.43 -6.22 L13 11 H20 V4 L17.65 6.35 "
                       "A7.96 7.96 0 0 0 12 4 Z"_s},
        // A telephone handset: the voice call, apart from the speaker.
        {u"call"_s, u"M6.6 10.8 C8 13.6 10.4 16 13.2 17.4 L15.4 15.2 C15.7 14.9 16.1 14.8 16.4 14.9 C17.5 15.3 18.7 "
                    "15.5 20 15.5 C20.6 15.5 21 15.9 21 16.5 V20 C21 20.6 20.6 21 20 21 C10.6 21 3 13.4 3 4 C3 3.4 "
                    "3.4 3 4 3 H7.5 C8.1 3 8.5 3.4 8.5 4 C8.5 5.3 8.7 6.5 9.1 7.6 C9.2 7.9 9.1 8.3 8.8 8.6 Z"_s},
        {u"volume_up"_s, u"M3 9 H7 L12 4.5 V19.5 L7 15 H3 Z M14.5 8.5 C16 9.3 16.8 10.6 16.8 12 C16.8 13.4 16 14.7 "
                         "14.5 15.5 V13.2 C15 12.9 15.2 12.5 15.2 12 C15.2 11.5 15 11.1 14.5 10.8 Z M14.5 4.3 "
                         "C18 5.2 20.5 8.3 20.5 12 C20.5 15.7 18 18.8 14.5 19.7 V17.6 C17 16.8 18.7 14.6 18.7 12 "
                         "C18.7 9.4 17 7.2 14.5 6.4 Z"_s},
        {u"volume_off"_s, u"M3 9 H7 L12 4.5 V19.5 L7 15 H3 Z M14.6 9.6 L15.7 8.5 L18 10.8 L20.3 8.5 L21.4 9.6 "
                          "L19.1 11.9 L21.4 14.2 L20.3 15.3 L18 13 L15.7 15.3 L14.6 14.2 L16.9 11.9 Z"_s},
        {u"content_copy"_s, u"M8 7 H19 a1 1 0 0 1 1 1 V20 a1 1 0 0 1 -1 1 H8 a1 1 0 0 1 -1 -1 V8 a1 1 0 0 1 1 -1 Z "
                            "M9 9 V19 H18 V9 Z M4 3 H15 V5 H5 V17 H3 V4 a1 1 0 0 1 1 -1 Z"_s},
        {u"thumb_down"_s, u"M15 3 H6 C5.2 3 4.5 3.5 4.2 4.2 L1.2 11.3 C1.1 11.5 1 11.8 1 12 V14 C1 15.1 1.9 16 3 16 "
                          "H9.3 L8.4 20.6 C8.3 21.1 8.5 21.6 8.8 22 L9.8 23 L16.4 16.4 C16.8 16 17 15.5 17 15 V5 "
                          "C17 3.9 16.1 3 15 3 Z M19 3 V15 H23 V3 Z"_s},
        {u"delete"_s, u"M6 7 H18 V20 a2 2 0 0 1 -2 2 H8 a2 2 0 0 1 -2 -2 Z M8 9 V20 H16 V9 Z "
                      "M9 3 H15 L16 4 H20 V6 H4 V4 H8 Z"_s},
        {u"bookmark_add"_s, u"M6 3 H18 V21 L12 17.5 L6 21 Z M8 5 V17.5 L12 15.2 L16 17.5 V5 Z "
                            "M11 6.5 H13 V8.5 H15 V10.5 H13 V12.5 H11 V10.5 H9 V8.5 H11 Z"_s},
        {u"bookmark_remove"_s,
         u"M6 3 H18 V21 L12 17.5 L6 21 Z M8 5 V17.5 L12 15.2 L16 17.5 V5 Z M9 8.5 H15 V10.5 H9 Z"_s},
        // The call screen's chat panel: send, history and the empty inbox.
        {u"arrow_upward"_s, u"M11 20 H13 V8.2 L18.3 13.4 L19.7 12 L12 4.3 L4.3 12 L5.7 13.4 L11 8.2 Z"_s},
        {u"history"_s, u"M4 12 A9 9 0 1 1 6.64 18.36 L8.05 16.95 A7 7 0 1 0 6 12 H9 L5 16 L1 12 Z "
                       "M12 7.5 H14 V11.5 L17.2 13.4 L16.2 15.1 L12 12.6 Z"_s},
        {u"inbox"_s, u"M5 3 H19 a2 2 0 0 1 2 2 V19 a2 2 0 0 1 -2 2 H5 a2 2 0 0 1 -2 -2 V5 a2 2 0 0 1 2 -2 Z "
                     "M5 5 V14 H9 a3 3 0 0 0 6 0 H19 V5 Z"_s},
        {u"broken_image"_s, u"M3 3 H21 V12 L18 9 L14 13 L10 9 L6 13 L3 10 Z M3 13 L6 16 L10 12 L14 16 L18 12 L21 15 "
                            "V21 H3 Z"_s},
        // The map picker: its pin, the device position, the radius range.
        {u"location_pin"_s, u"M12 2 C8.1 2 5 5.1 5 9 C5 14.2 12 22 12 22 C12 22 19 14.2 19 9 C19 5.1 15.9 2 12 2 Z "
                            "M12 6.5 a2.5 2.5 0 1 1 -0.001 0z"_s},
        {u"my_location"_s, u"M11 1 H13 V3.1 A9 9 0 0 1 20.9 11 H23 V13 H20.9 A9 9 0 0 1 13 20.9 V23 H11 V20.9 "
                           "A9 9 0 0 1 3.1 13 H1 V11 H3.1 A9 9 0 0 1 11 3.1 Z M12 5 a7 7 0 1 0 0.001 0z "
                           "M12 8 a4 4 0 1 1 -0.001 0z"_s},
        {u"unfold_more"_s, u"M12 3.5 L17 8.5 L15.6 9.9 L12 6.3 L8.4 9.9 L7 8.5 Z M12 20.5 L7 15.5 L8.4 14.1 L12 17.7 "
                           "L15.6 14.1 L17 15.5 Z"_s},
        {u"unfold_less"_s, u"M12 9.5 L7 4.5 L8.4 3.1 L12 6.7 L15.6 3.1 L17 4.5 Z M12 14.5 L17 19.5 L15.6 20.9 L12 17.3 "
                           "L8.4 20.9 L7 19.5 Z"_s},
        // The clips feed and player: like, share, play and pause, no video.
        {u"favorite"_s,
         u"M12 21 L10.6 19.7 C5.4 15 2 11.9 2 8.1 C2 5 4.4 2.6 7.5 2.6 C9.2 2.6 10.9 3.4 12 4.7 C13.1 3.4 14.8 2.6 16.5 2.6 C19.6 2.6 22 5 22 8.1 C22 11.9 18.6 15 13.4 19.7 Z"_s},
        {u"favorite_border"_s,
         u"M12 21 L10.6 19.7 C5.4 15 2 11.9 2 8.1 C2 5 4.4 2.6 7.5 2.6 C9.2 2.6 10.9 3.4 12 4.7 C13.1 3.4 14.8 2.6 16.5 2.6 C19.6 2.6 22 5 22 8.1 C22 11.9 18.6 15 13.4 19.7 Z "
         "M12 18.3 C16.8 14 20 11.1 20 8.1 C20 6.1 18.5 4.6 16.5 4.6 C14.9 4.6 13.4 5.6 12.9 7 H11.1 C10.6 5.6 9.1 4.6 7.5 4.6 C5.5 4.6 4 6.1 4 8.1 C4 11.1 7.2 14 12 18.3 Z"_s},
        {u"share"_s, u"M18 2 a3 3 0 1 1 -2.9 3.8 L8.8 9.4 a3 3 0 0 1 0 1.2 L15.1 14.2 a3 3 0 1 1 -1 1.7 L7.8 12.3 "
                     "a3 3 0 1 1 0 -4.6 L14.1 4.1 A3 3 0 0 1 18 2 Z"_s},
        {u"play_arrow"_s, u"M8 5 L19 12 L8 19 Z"_s},
        {u"pause"_s, u"M6 5 H10 V19 H6 Z M14 5 H18 V19 H14 Z"_s},
        // Pictures and voice notes in a conversation.
        {u"mic"_s, u"M12 2 a3 3 0 0 1 3 3 V11 a3 3 0 0 1 -6 0 V5 a3 3 0 0 1 3 -3 Z M5 11 H7 a5 5 0 0 0 10 0 H19 "
                   "a7 7 0 0 1 -6 6.9 V21 H11 V17.9 A7 7 0 0 1 5 11 Z"_s},
        {u"image"_s, u"M5 3 H19 a2 2 0 0 1 2 2 V19 a2 2 0 0 1 -2 2 H5 a2 2 0 0 1 -2 -2 V5 a2 2 0 0 1 2 -2 Z "
                     "M5 5 V19 H19 V5 Z M6 17 L9.5 12.5 L12 15.5 L15.5 11 L18 17 Z"_s},
        {u"photo_library"_s, u"M8 2 H20 a2 2 0 0 1 2 2 V16 a2 2 0 0 1 -2 2 H8 a2 2 0 0 1 -2 -2 V4 a2 2 0 0 1 2 -2 Z "
                             "M8 4 V16 H20 V4 Z M9 14 L12 10 L14 12.5 L16.5 9 L19 14 Z "
                             "M2 6 H4 V20 H18 V22 H4 a2 2 0 0 1 -2 -2 Z"_s},
        {u"photo_camera"_s, u"M9 3 H15 L16.8 5 H20 a2 2 0 0 1 2 2 V19 a2 2 0 0 1 -2 2 H4 a2 2 0 0 1 -2 -2 V7 "
                            "a2 2 0 0 1 2 -2 H7.2 Z M12 8 a5 5 0 1 0 0.001 0z M12 10 a3 3 0 1 1 -0.001 0z"_s},
        {u"send"_s, u"M2 21 L23 12 L2 3 V10 L17 12 L2 14 Z"_s},
        {u"videocam_off"_s, u"M3 6 H15 a1 1 0 0 1 1 1 V10.5 L21 7 V17 L16 13.5 V17 a1 1 0 0 1 -1 1 H3 "
                            "a1 1 0 0 1 -1 -1 V7 a1 1 0 0 1 1 -1 Z M3.4 2 L22 20.6 L20.6 22 L2 3.4 Z"_s},
    };
    return table;
}

} // namespace

TvIcon::TvIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(_size, _size);
}

bool TvIcon::hasGlyph(const QString &name)
{
    return glyphs().contains(name);
}

QStringList TvIcon::glyphNames()
{
    auto names = glyphs().keys();
    names.sort();
    return names;
}

void TvIcon::paint(QPainter *painter)
{
    const auto path = glyphs().value(_name);
    if (path.isEmpty())
        return;
    const auto svg = u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                     "<path fill-rule=\"evenodd\" fill=\"%1\" fill-opacity=\"%2\" d=\"%3\"/></svg>"_s
                         .arg(_color.name(QColor::HexRgb))
                         .arg(_color.alphaF())
                         .arg(path);
    QSvgRenderer renderer(svg.toUtf8());
    painter->setRenderHint(QPainter::Antialiasing, true);
    const qreal side = std::min(width(), height());
    renderer.render(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

void TvIcon::setName(const QString &name)
{
    if (_name == name)
        return;
    if (!name.isEmpty() && !hasGlyph(name))
        qCWarning(lcIcon) << "no glyph named" << name;
    _name = name;
    update();
    Q_EMIT nameChanged();
}

void TvIcon::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    update();
    Q_EMIT colorChanged();
}

void TvIcon::setIconSize(qreal size)
{
    if (_size == size)
        return;
    _size = size;
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
}

} // namespace tovana
