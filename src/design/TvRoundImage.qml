import QtQuick

// A picture cut to a circle, filling it as a cropped cover. Drawn on a
// canvas, so the circle holds on the software scene graph too, where shader
// masks are not drawn and a clipping rectangle would leave the corners.
Canvas {
    id: root

    property url source
    // Whether the picture has loaded and is drawn.
    readonly property bool ready: _loaded && _address.length > 0
    property bool _loaded: false
    // The canvas takes pictures by their address as text.
    readonly property string _address: "" + root.source

    function _load() {
        root._loaded = false
        if (_address.length > 0) {
            if (isImageLoaded(_address))
                root._loaded = true
            else
                loadImage(_address)
        }
        requestPaint()
    }
    on_AddressChanged: _load()
    // A picture asked for before the canvas can draw is not loaded: ask again.
    onAvailableChanged: if (available) _load()
    Component.onCompleted: _load()
    onImageLoaded: {
        root._loaded = isImageLoaded(_address)
        requestPaint()
    }
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        if (!root.ready || width <= 0 || height <= 0)
            return
        const picture = ctx.createImageData(root._address)
        const sourceWidth = picture ? picture.width : 0
        const sourceHeight = picture ? picture.height : 0
        if (sourceWidth <= 0 || sourceHeight <= 0)
            return
        // The largest centred part of the picture with the item's shape.
        const scale = Math.max(width / sourceWidth, height / sourceHeight)
        const cropWidth = width / scale
        const cropHeight = height / scale
        ctx.save()
        ctx.beginPath()
        ctx.ellipse(0, 0, width, height)
        ctx.closePath()
        ctx.clip()
        ctx.drawImage(root._address, (sourceWidth - cropWidth) / 2, (sourceHeight - cropHeight) / 2, cropWidth, cropHeight,
                      0, 0, width, height)
        ctx.restore()
    }
}
