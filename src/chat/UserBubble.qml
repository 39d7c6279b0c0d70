import QtQuick
import Tovana.Design

// The content of the person's bubble: the picture, the text and the time.
Column {
    id: root

    property string text
    property string imagePath
    // Whether the picture's file can be read; an unreadable one shows the
    // broken-picture placeholder.
    property bool pictureReadable: true
    property bool showsTimeLabel: false
    property string timeLabel

    spacing: TovanaTheme.space1_5

    Item {
        id: picture
        objectName: "picture"
        width: root.width
        readonly property bool broken: !root.pictureReadable || image.status === Image.Error
        height: visible ? (broken ? 96
                           : Math.min(200, image.implicitWidth > 0 ? width * image.implicitHeight / image.implicitWidth : 200))
                        : 0
        visible: root.imagePath.length > 0

        Image {
            id: image
            anchors.fill: parent
            source: root.imagePath.length > 0 && root.pictureReadable
                    ? (root.imagePath.indexOf(":") > 1 ? root.imagePath : "file:" + root.imagePath) : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            visible: status === Image.Ready
        }
        // A picture that cannot be read.
        Rectangle {
            objectName: "brokenPicture"
            anchors.fill: parent
            visible: picture.broken
            radius: TovanaTheme.radius3
            color: TovanaTheme.whiteAt(0.16)
            TvIcon {
                anchors.centerIn: parent
                name: "broken_image"
                size: 32
                width: 32
                height: 32
                color: TovanaTheme.whiteAt(0.85)
            }
        }
    }

    Text {
        objectName: "personText"
        width: root.width
        visible: root.text.length > 0
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "white"
        font.family: TovanaTheme.fontFamily("bodyLarge")
        font.pixelSize: TovanaTheme.fontSizeLg
        lineHeight: 1.25
    }

    Text {
        objectName: "timeLabel"
        anchors.right: parent.right
        visible: root.showsTimeLabel
        text: root.timeLabel
        color: TovanaTheme.whiteAt(0.72)
        font.family: TovanaTheme.fontFamily("caption")
        font.pixelSize: TovanaTheme.fontSize2xs
    }
}
