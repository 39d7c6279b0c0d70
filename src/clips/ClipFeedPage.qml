import QtQuick
import Tovana.Design
import Tovana.Clips

// One clip of the feed, filling the pager: its picture (the video once its
// player is ready, the thumbnail before), who made it, the caption and
// category, and the like, views and share actions on the right.
Item {
    id: page

    required property int index
    required property string clipId
    required property string creatorLine
    required property string caption
    required property string category
    required property string thumbnail
    required property bool liked
    required property string likeLabel
    required property string viewLabel
    required property bool failed
    required property int playerId
    required property bool playerReady

    required property ReelsFeedController feed

    signal menuRequested(int index)

    // Whether any of the page shows in its pager. The pager makes the page
    // that touches the one on screen too; drawn behind the pager's clip, a
    // spinner of that page would still redraw the window at every step.
    readonly property bool inView: !ListView.view
                                   || (y < ListView.view.contentY + ListView.view.height
                                       && y + height > ListView.view.contentY)

    function bindSurface() {
        if (playerId > 0 && video.videoSink)
            feed.bindSurface(index, video.videoSink)
    }
    onPlayerIdChanged: bindSurface()
    onIndexChanged: bindSurface()

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.black
    }

    // The picture, back to front: thumbnail or spinner, then the video.
    Image {
        anchors.fill: parent
        visible: !page.failed && page.thumbnail.length > 0
        source: page.thumbnail
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    TvSpinner {
        objectName: "clipSpinner"
        anchors.centerIn: parent
        visible: page.inView && !page.failed && page.thumbnail.length === 0 && !page.playerReady
        diameter: 28
        strokeWidth: 3
        color: TovanaTheme.whiteAt(0.6)
    }
    ClipVideoSurface {
        id: video
        anchors.fill: parent
        visible: page.playerReady && !page.failed
        onSinkReady: page.bindSurface()
    }

    // Paused by the person: the play mark in the middle says so.
    Rectangle {
        objectName: "pausedMark"
        anchors.centerIn: parent
        visible: page.feed.paused && page.index === page.feed.currentIndex && page.playerReady && !page.failed
        width: 72
        height: 72
        radius: 36
        color: TovanaTheme.blackAt(0.5)
        TvIcon {
            anchors.centerIn: parent
            name: "play_arrow"
            size: 44
            width: 44
            height: 44
            color: TovanaTheme.white
        }
    }

    Column {
        objectName: "videoUnavailable"
        anchors.centerIn: parent
        visible: page.failed
        spacing: TovanaTheme.space2
        TvIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "videocam_off"
            size: 48
            width: 48
            height: 48
            color: TovanaTheme.whiteAt(0.7)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Video unavailable"
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSizeLg
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "This clip is still processing"
            color: TovanaTheme.whiteAt(0.7)
            font.pixelSize: TovanaTheme.fontSizeSm
        }
    }

    // Single tap: pause or play; double tap: like; hold or right click: menu.
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onSingleTapped: page.feed.togglePlayPause()
        onDoubleTapped: page.feed.likeByDoubleTap(page.index)
        onLongPressed: page.menuRequested(page.index)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: page.menuRequested(page.index)
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(overlay.implicitHeight + TovanaTheme.space10, parent.height * 0.4)
        gradient: Gradient {
            GradientStop { position: 0.0; color: TovanaTheme.blackAt(0) }
            GradientStop { position: 1.0; color: TovanaTheme.blackAt(0.87) }
        }
    }

    Item {
        id: overlay
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: TovanaTheme.space4
        implicitHeight: Math.max(texts.implicitHeight, actions.implicitHeight)
        height: implicitHeight

        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: actions.left
            anchors.rightMargin: TovanaTheme.space4
            anchors.bottom: parent.bottom
            spacing: TovanaTheme.space2

            Text {
                objectName: "creatorLine"
                width: parent.width
                text: page.creatorLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeBase
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "caption"
                width: parent.width
                visible: page.caption.length > 0
                text: page.caption
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeMd
            }
            Rectangle {
                visible: page.category.length > 0
                width: chip.implicitWidth + TovanaTheme.space3 * 2
                height: chip.implicitHeight + TovanaTheme.space1 * 2
                radius: height / 2
                color: TovanaTheme.whiteAt(0.2)
                Text {
                    id: chip
                    anchors.centerIn: parent
                    text: "#" + page.category
                    textFormat: Text.PlainText
                    color: TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSizeXs
                }
            }
        }

        Column {
            id: actions
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: TovanaTheme.space3

            ClipActionButton {
                objectName: "likeButton"
                icon: page.liked ? "favorite" : "favorite_border"
                color: page.liked ? TovanaTheme.likePink : TovanaTheme.white
                label: page.likeLabel
                toolTip: page.liked ? "Unlike" : "Like"
                onTap: page.feed.toggleLike(page.index)
            }
            ClipActionButton {
                objectName: "viewsButton"
                icon: "eye"
                label: page.viewLabel
                toolTip: "Views"
            }
            ClipActionButton {
                objectName: "shareButton"
                icon: "share"
                label: "Share"
                toolTip: "Share"
                onTap: page.feed.share(page.index)
            }
            ClipActionButton {
                objectName: "moreButton"
                icon: "more_vert"
                label: "More"
                toolTip: "More options"
                onTap: page.menuRequested(page.index)
            }
        }
    }
}
