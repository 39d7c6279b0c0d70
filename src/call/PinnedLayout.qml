import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Call

// One person large over a panel of the others.
Item {
    id: root

    property var participants: []
    property bool isRealMode: false
    property bool isVideoEnabled: true
    property QtObject platform: null
    property Component cameraPreview: null
    property int pinnedIndex: 0
    property bool isGroupRoom: false
    property string activeSpeakerAttendeeId: ""
    // Participant index to meeting attendee id ("" for none).
    property var attendeeIdForIndex: null
    property real bottomInset: 0

    signal selectParticipant(int index)
    signal showGrid()

    readonly property int pinned: CallViewGeometry.clampedPinnedIndex(pinnedIndex, participants.length)
    readonly property var pinnedEntry: participants.length > 0 ? participants[pinned] : ({})
    readonly property var others: {
        const list = []
        for (let i = 0; i < participants.length; ++i) {
            if (i !== pinned)
                list.push(i)
        }
        return list
    }

    Rectangle {
        id: top
        objectName: "pinnedTile"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.height * 3 / 5
        color: TovanaTheme.cameraPanel
        clip: true

        VideoTile {
            anchors.fill: parent
            participant: root.pinnedEntry
            isLocal: CallViewGeometry.entryIsLocal(root.participants, root.pinned)
            remoteIndex: CallViewGeometry.remoteIndexOf(root.participants, root.pinned)
            isLarge: true
            isRealMode: root.isRealMode
            isVideoEnabled: root.isVideoEnabled
            platform: root.platform
            cameraPreview: root.cameraPreview
        }

        Rectangle {
            objectName: "pinnedNameChip"
            x: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            width: chipRow.implicitWidth + 2 * TovanaTheme.space2_5
            height: 30
            radius: TovanaTheme.radius2
            color: TovanaTheme.blackAt(0.6)
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: TovanaTheme.space1
                CallIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !CallViewGeometry.entryMicOn(root.pinnedEntry)
                    width: 16
                    height: 16
                    name: "mic_off"
                    color: TovanaTheme.danger
                }
                Text {
                    text: CallViewGeometry.entryName(root.pinnedEntry)
                    textFormat: Text.PlainText
                    color: TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSizeMd
                    font.weight: Font.DemiBold
                }
            }
        }

        Rectangle {
            objectName: "gridButton"
            visible: CallViewGeometry.isGroupCall(root.isGroupRoom, root.participants.length)
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            width: 36
            height: 36
            radius: TovanaTheme.radius2
            color: TovanaTheme.blackAt(0.5)
            CallIcon {
                anchors.centerIn: parent
                width: 20
                height: 20
                name: "grid"
                color: TovanaTheme.white
            }
            MouseArea {
                anchors.fill: parent
                // A press on the video takes the keyboard from a text field, so the
                // call's keys work again.
                onPressed: forceActiveFocus()
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    Haptics.light()
                    root.showGrid()
                }
            }
        }
    }

    Rectangle {
        objectName: "thumbnailPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        color: TovanaTheme.cameraBacking

        Text {
            id: label
            x: TovanaTheme.space3
            y: TovanaTheme.space2_5
            text: "On Call (" + root.participants.length + ")"
            textFormat: Text.PlainText
            color: TovanaTheme.whiteAt(0.7)
            font.pixelSize: TovanaTheme.fontSizeSm
            font.weight: Font.DemiBold
        }

        GridView {
            id: thumbnails
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: label.bottom
            anchors.bottom: parent.bottom
            anchors.margins: TovanaTheme.space2
            anchors.bottomMargin: root.bottomInset + TovanaTheme.space2
            clip: true
            model: root.others
            cellWidth: width / 2
            cellHeight: cellWidth * 9 / 16
            boundsBehavior: Flickable.StopAtBounds
            delegate: Item {
                id: cellItem
                required property int modelData
                width: thumbnails.cellWidth
                height: thumbnails.cellHeight
                GroupThumbnailTile {
                    objectName: "thumbnail" + cellItem.modelData
                    anchors.fill: parent
                    anchors.margins: 4
                    participant: root.participants[cellItem.modelData]
                    isLocal: CallViewGeometry.entryIsLocal(root.participants, cellItem.modelData)
                    remoteIndex: CallViewGeometry.remoteIndexOf(root.participants, cellItem.modelData)
                    isRealMode: root.isRealMode
                    isVideoEnabled: root.isVideoEnabled
                    platform: root.platform
                    cameraPreview: root.cameraPreview
                    isActiveSpeaker: root.isRealMode && root.activeSpeakerAttendeeId !== ""
                                     && typeof root.attendeeIdForIndex === "function"
                                     && root.attendeeIdForIndex(cellItem.modelData) === root.activeSpeakerAttendeeId
                }
                MouseArea {
                    anchors.fill: parent
                    // A press on the video takes the keyboard from a text field, so the
                    // call's keys work again.
                    onPressed: forceActiveFocus()
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        Haptics.light()
                        root.selectParticipant(cellItem.modelData)
                    }
                }
            }
        }
    }
}
