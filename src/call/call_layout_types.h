#pragma once

#include <QObject>

namespace tovana {

// The names the call screen, its layout state and the call view share.
namespace CallLayout {
Q_NAMESPACE

// pip: the partner large, the self-view small and movable; split: two equal
// tiles; pinned: one large tile over thumbnails of the others; grid: all tiles.
enum class VideoLayoutMode { pip, split, pinned, grid };
Q_ENUM_NS(VideoLayoutMode)

// Where the self-view rests. bottomLeft has no position of its own: it sits
// where topRight does.
enum class PiPCorner { topLeft, topRight, bottomLeft };
Q_ENUM_NS(PiPCorner)

} // namespace CallLayout

using VideoLayoutMode = CallLayout::VideoLayoutMode;
using PiPCorner = CallLayout::PiPCorner;

} // namespace tovana
