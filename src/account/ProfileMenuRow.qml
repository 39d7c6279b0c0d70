import QtQuick
import QtQuick.Layouts
import Tovana.Design

// One row of the profile page's cards: icon, title, subtitle, an optional
// red count chip and a chevron; the whole row is one tap target.
Item {
    id: root

    property string icon
    property string title
    property string subtitle
    property string badge
    property bool showDivider: true

    signal tap()

    implicitWidth: 320
    implicitHeight: row.implicitHeight + TovanaTheme.space3 * 2

    Rectangle {
        visible: root.showDivider
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: TovanaTheme.space4
        anchors.rightMargin: TovanaTheme.space4
        height: 1
        color: TovanaTheme.divider
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: TovanaTheme.space4
        anchors.rightMargin: TovanaTheme.space4
        spacing: TovanaTheme.space3

        Rectangle {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: TovanaTheme.radius2_5
            color: TovanaTheme.alpha(TovanaTheme.brand, 0.12)
            TvIcon {
                anchors.centerIn: parent
                name: root.icon
                size: 20
                width: 20
                height: 20
                color: TovanaTheme.brand
            }
        }
        ColumnLayout {
            spacing: TovanaTheme.space0_5
            Layout.fillWidth: true
            TvText {
                role: "listTitle"
                text: root.title
                textFormat: Text.PlainText
                color: TovanaTheme.textPrimary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            TvText {
                objectName: "rowSubtitle"
                role: "listSubtitle"
                text: root.subtitle
                textFormat: Text.PlainText
                color: TovanaTheme.textSecondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        Rectangle {
            objectName: "rowBadge"
            visible: root.badge.length > 0
            Layout.preferredHeight: 22
            Layout.preferredWidth: Math.max(22, badgeText.implicitWidth + TovanaTheme.space3)
            radius: TovanaTheme.radius2_5
            color: TovanaTheme.danger
            TvText {
                id: badgeText
                anchors.centerIn: parent
                role: "caption"
                text: root.badge
                color: TovanaTheme.white
                font.weight: Font.Bold
            }
        }
        TvIcon {
            name: "chevron_right"
            size: 20
            width: 20
            height: 20
            color: TovanaTheme.chevronColor
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }

    TvButtonFeedback {
        radius: TovanaTheme.radius3
        veilColor: TovanaTheme.alpha(TovanaTheme.ink, 0.04)
        toolTip: root.title
        onActivated: root.tap()
    }
}
