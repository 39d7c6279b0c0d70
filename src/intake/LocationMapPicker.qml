import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Foundation
import Tovana.Shell
import Tovana.Intake

// Where local matching looks: the person drags the map under the pin, sets
// the radius and confirms; the connect screen's controller keeps the choice.
Rectangle {
    id: root
    objectName: "locationMapPicker"

    // The connect screen's controller (given by the route's arguments): the
    // stored pin and radius, and confirmLocalPin for the choice.
    property var controller: null

    // The band between the top bar and the bottom panel, whose middle holds
    // the pin (and so the map's focal point).
    readonly property real bandTop: 80
    readonly property real bandBottom: height - 280
    readonly property real pinY: Math.round((bandTop + bandBottom) / 2)

    color: TovanaTheme.black
    implicitWidth: 800
    implicitHeight: 600

    LocationMapPickerState {
        id: picker
        services: AppServices
        receiver: root.controller
        onMoveMapTo: (latitude, longitude, zoom) => map.moveTo(latitude, longitude, zoom)
        onSnackBar: text => TvSnackBar.error(text)
        onCloseRequested: AppNavigator.pop()
    }

    Component.onCompleted: {
        const c = root.controller
        picker.start(c ? c.localLatitude : null, c ? c.localLongitude : null, c ? c.localRadiusMiles : 10)
        map.moveTo(picker.latitude, picker.longitude, picker.initialZoom)
    }
    Component.onDestruction: {
        TvSnackBar.bottomInset = 0
        picker.close()
    }

    // Notices float above the bottom panel (its Confirm Location), not over it.
    Binding {
        target: TvSnackBar
        property: "bottomInset"
        value: radiusPanel.visible ? radiusPanel.height : 0
        when: root.visible
        restoreMode: Binding.RestoreValue
    }

    // Moves the keyboard to a result row (or the retry when the search
    // failed); above the first row it goes back to the field.
    function focusResult(index) {
        if (picker.searchFailed) {
            retrySearch.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        if (index < 0) {
            searchField.forceActiveFocus(Qt.BacktabFocusReason)
            return
        }
        if (index >= resultList.count)
            return
        resultList.currentIndex = index
        resultList.positionViewAtIndex(index, ListView.Contain)
        const row = resultList.itemAtIndex(index)
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason)
    }

    TileMapView {
        id: map
        objectName: "tileMap"
        anchors.fill: parent
        visible: picker.mapAvailable
        urlTemplate: picker.tileUrlTemplate
        focalPoint: Qt.point(width / 2, root.pinY)
        circleRadiusMetres: picker.radiusMetres
        circleColor: TovanaTheme.brand
        deviceColor: TovanaTheme.googleBlue
        deviceBorderColor: TovanaTheme.white
        backgroundColor: TovanaTheme.softSurface
        gridColor: TovanaTheme.line
        // In the Tab order: the arrows move the map, + and - zoom.
        activeFocusOnTab: true
        onCameraMoved: picker.cameraMoved(map.latitude, map.longitude)
        onMoveEnded: picker.moveEnded(map.latitude, map.longitude)

        Connections {
            target: picker
            function onDeviceChanged() {
                if (picker.hasDevicePosition)
                    map.setDevicePosition(picker.deviceLatitude, picker.deviceLongitude)
            }
        }

        TvFocusRing {
            objectName: "mapFocusRing"
            anchors.margins: TovanaTheme.space1
            visible: map.activeFocus
        }

        PinchHandler {
            id: pinch
            target: null
            property real startZoom: 0
            onActiveChanged: {
                if (pinch.active)
                    pinch.startZoom = map.zoom
                else
                    map.endMove()
            }
            onUpdated: if (pinch.active) map.pinchTo(pinch.startZoom + Math.log(pinch.activeScale) / Math.LN2)
        }
    }

    // Without a tile host there is no map to show.
    Column {
        objectName: "mapUnavailable"
        visible: !picker.mapAvailable
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * TovanaTheme.pageGutter, TovanaTheme.formColumnWidth)
        spacing: TovanaTheme.space3
        TvIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "location_pin"; size: 48; color: TovanaTheme.whiteAt(0.7) }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "The map is unavailable"
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSizeXl
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "No map service is set up for this app, so a place cannot be picked here. Your current location settings stay as they are."
            color: TovanaTheme.whiteAt(0.75)
            font.pixelSize: TovanaTheme.fontSizeSm
            wrapMode: Text.WordWrap
        }
        TvButton {
            objectName: "mapUnavailableBack"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Go back"
            onPressed: AppNavigator.pop()
        }
    }

    // The pin, its tip on the map's focal point.
    Item {
        visible: picker.mapAvailable
        width: 50
        height: 50
        x: Math.round((root.width - width) / 2)
        y: root.pinY - 25
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height - 4
            width: 14
            height: 6
            radius: 3
            color: TovanaTheme.blackAt(0.3)
        }
        TvIcon { anchors.fill: parent; name: "location_pin"; size: 50; color: TovanaTheme.brand }
    }

    Rectangle {
        visible: picker.mapAvailable && !picker.isSearchMode
        anchors.horizontalCenter: parent.horizontalCenter
        y: 80
        width: dragHint.implicitWidth + 2 * TovanaTheme.space4
        height: 32
        radius: 16
        color: TovanaTheme.blackAt(0.75)
        Text {
            id: dragHint
            anchors.centerIn: parent
            text: "Drag the map to set your location"
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSizeSm
        }
    }

    // The status pill under the pin.
    Rectangle {
        objectName: "statusPill"
        visible: picker.mapAvailable && opacity > 0
        opacity: picker.statusVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.pinY - 25 + 65
        width: statusRow.implicitWidth + 2 * TovanaTheme.space3
        height: 30
        radius: 15
        color: TovanaTheme.blackAt(0.75)
        Row {
            id: statusRow
            anchors.centerIn: parent
            spacing: TovanaTheme.space2
            TvSpinner { anchors.verticalCenter: parent.verticalCenter; diameter: 14; color: TovanaTheme.white }
            Text { anchors.verticalCenter: parent.verticalCenter; text: "Finding area..."; color: TovanaTheme.white; font.pixelSize: TovanaTheme.fontSizeXs }
        }
    }

    // The top bar.
    Rectangle {
        id: topBar
        objectName: "topBar"
        anchors.horizontalCenter: parent.horizontalCenter
        y: TovanaTheme.space3
        width: Math.min(parent.width - 2 * TovanaTheme.space4, TovanaTheme.formColumnWidth)
        height: 52
        radius: TovanaTheme.radius4
        color: TovanaTheme.white

        AppIconButton {
            id: leading
            objectName: "pickerBack"
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space1
            anchors.verticalCenter: parent.verticalCenter
            icon: picker.isSearchMode ? "close" : "arrow_back"
            toolTip: picker.isSearchMode ? "Close search" : "Back"
            onPressed: picker.isSearchMode ? picker.leaveSearchMode() : AppNavigator.pop()
        }
        Text {
            objectName: "addressLine"
            visible: !picker.isSearchMode
            anchors.left: leading.right
            anchors.right: trailing.left
            anchors.leftMargin: TovanaTheme.space1
            anchors.verticalCenter: parent.verticalCenter
            text: picker.searchAvailable ? picker.addressLine
                  : (picker.placeName !== "" ? picker.placeName : "Place search is unavailable")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: picker.addressIsHint || !picker.searchAvailable ? TovanaTheme.slate : TovanaTheme.ink
            font.pixelSize: TovanaTheme.fontSizeBase
            MouseArea { anchors.fill: parent; enabled: picker.searchAvailable; onClicked: picker.enterSearchMode() }
        }
        TextField {
            id: searchField
            objectName: "searchField"
            visible: picker.isSearchMode
            anchors.left: leading.right
            anchors.right: trailing.left
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: "Search city, zip code, or address..."
            placeholderTextColor: TovanaTheme.slate
            color: TovanaTheme.ink
            font.pixelSize: TovanaTheme.fontSizeBase
            background: null
            onVisibleChanged: if (visible) { text = ""; forceActiveFocus() }
            onTextEdited: picker.setSearchText(text)
            onAccepted: picker.submitSearch(text)
            Keys.onEscapePressed: picker.leaveSearchMode()
            // Down walks into the results (or to the retry after a failure).
            Keys.onDownPressed: root.focusResult(0)
        }
        AppIconButton {
            id: trailing
            objectName: picker.isSearchMode ? "clearSearch" : "openSearch"
            anchors.right: parent.right
            anchors.rightMargin: TovanaTheme.space1
            anchors.verticalCenter: parent.verticalCenter
            visible: picker.searchAvailable && (!picker.isSearchMode || searchField.text !== "")
            icon: picker.isSearchMode ? "close" : "search"
            toolTip: picker.isSearchMode ? "Clear" : "Search"
            onPressed: {
                if (picker.isSearchMode) {
                    searchField.text = ""
                    picker.clearSearch()
                } else {
                    picker.enterSearchMode()
                }
            }
        }
    }

    // Search results under the top bar.
    Rectangle {
        objectName: "searchResults"
        visible: picker.isSearchMode && (picker.searchResults.length > 0 || picker.isSearching || picker.searchNote !== "")
        anchors.top: topBar.bottom
        anchors.topMargin: TovanaTheme.space2
        anchors.horizontalCenter: topBar.horizontalCenter
        width: topBar.width
        height: Math.min(280, picker.isSearching ? 64 : picker.searchNote !== "" ? searchNote.implicitHeight
                                                                                 : resultList.contentHeight)
        radius: TovanaTheme.radius3
        color: TovanaTheme.white
        clip: true
        TvSpinner { anchors.centerIn: parent; visible: picker.isSearching; diameter: 24; color: TovanaTheme.brand }
        // A search that failed or found nothing says so; a failure offers a retry.
        Column {
            id: searchNote
            objectName: "searchNote"
            visible: !picker.isSearching && picker.searchNote !== ""
            width: parent.width
            topPadding: TovanaTheme.space3
            bottomPadding: TovanaTheme.space3
            spacing: TovanaTheme.space2
            Text {
                x: TovanaTheme.space4
                width: parent.width - 2 * TovanaTheme.space4
                text: picker.searchNote
                color: picker.searchFailed ? TovanaTheme.dialogDestructive : TovanaTheme.slate
                font.pixelSize: TovanaTheme.fontSizeSm
                wrapMode: Text.WordWrap
            }
            AppTextButton {
                id: retrySearch
                objectName: "retrySearch"
                x: TovanaTheme.space2
                visible: picker.searchFailed
                label: "Try again"
                color: TovanaTheme.brand
                onPressed: picker.retrySearch()
                Keys.onUpPressed: searchField.forceActiveFocus(Qt.BacktabFocusReason)
            }
        }
        // Only with results: an empty list over the note would take the
        // clicks meant for its "Try again".
        ListView {
            id: resultList
            anchors.fill: parent
            visible: !picker.isSearching && picker.searchNote === ""
            model: picker.searchResults
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 52
                activeFocusOnTab: true
                Keys.onReturnPressed: picker.chooseResult(index)
                Keys.onEnterPressed: picker.chooseResult(index)
                Keys.onSpacePressed: picker.chooseResult(index)
                Keys.onDownPressed: root.focusResult(index + 1)
                Keys.onUpPressed: root.focusResult(index - 1)
                Keys.onEscapePressed: picker.leaveSearchMode()
                Rectangle { anchors.fill: parent; color: TovanaTheme.ink; opacity: rowArea.pressed ? 0.1 : rowArea.containsMouse ? 0.05 : 0 }
                TvIcon { x: TovanaTheme.space3; anchors.verticalCenter: parent.verticalCenter; name: "location_pin"; size: 20; color: TovanaTheme.slate }
                Text {
                    x: 48
                    width: parent.width - 48 - TovanaTheme.space3
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: TovanaTheme.ink
                    font.pixelSize: TovanaTheme.fontSizeSm
                }
                Rectangle { visible: row.index > 0; x: 48; width: parent.width - 48; height: 1; color: TovanaTheme.line }
                TvFocusRing { visible: row.activeFocus }
                MouseArea { id: rowArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: picker.chooseResult(row.index) }
            }
        }
    }

    // Zoom buttons for a mouse without a wheel, and the device position.
    Column {
        visible: picker.mapAvailable
        anchors.right: parent.right
        anchors.rightMargin: TovanaTheme.space4
        y: root.height - 310 - height - TovanaTheme.space3
        spacing: TovanaTheme.space2
        Repeater {
            model: [ { label: "+", tip: "Zoom in", step: 1 }, { label: "−", tip: "Zoom out", step: -1 } ]
            delegate: Rectangle {
                id: zoomButton
                required property var modelData
                width: 48
                height: 48
                radius: 24
                color: TovanaTheme.white
                Text { anchors.centerIn: parent; text: zoomButton.modelData.label; color: TovanaTheme.ink; font.pixelSize: TovanaTheme.fontSize2xl }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: map.zoomBy(zoomButton.modelData.step) }
                TvButtonFeedback {
                    objectName: zoomButton.modelData.step > 0 ? "zoomIn" : "zoomOut"
                    toolTip: zoomButton.modelData.tip
                    veilColor: TovanaTheme.blackAt(0.06)
                    onActivated: map.zoomBy(zoomButton.modelData.step)
                }
            }
        }
    }
    Rectangle {
        id: locateButton
        objectName: "locateButton"
        visible: picker.mapAvailable
        anchors.right: parent.right
        anchors.rightMargin: TovanaTheme.space4
        y: root.height - 310
        width: 48
        height: 48
        radius: 24
        color: TovanaTheme.white
        TvSpinner { anchors.centerIn: parent; visible: picker.isLocating; diameter: 22; color: TovanaTheme.googleBlue }
        TvIcon {
            anchors.centerIn: parent
            visible: !picker.isLocating
            name: "my_location"
            size: 24
            color: picker.hasDevicePosition ? TovanaTheme.googleBlue : TovanaTheme.slate
        }
        MouseArea { anchors.fill: parent; enabled: !picker.isLocating; cursorShape: Qt.PointingHandCursor; onClicked: picker.goToCurrentLocation() }
        TvButtonFeedback {
            enabled: !picker.isLocating
            toolTip: "Go to my location"
            veilColor: TovanaTheme.blackAt(0.06)
            onActivated: picker.goToCurrentLocation()
        }
    }

    // The bottom panel: radius and confirmation.
    Rectangle {
        id: radiusPanel
        objectName: "radiusPanel"
        visible: picker.mapAvailable
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, TovanaTheme.sheetMaxWidth)
        height: panelColumn.implicitHeight + 2 * TovanaTheme.space5
        radius: TovanaTheme.radius6
        color: TovanaTheme.white
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: parent.radius; color: parent.color }

        Column {
            id: panelColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: TovanaTheme.space5
            anchors.topMargin: TovanaTheme.space3
            spacing: TovanaTheme.space3
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 40; height: 4; radius: 2; color: TovanaTheme.line }
            Item {
                width: parent.width
                height: 32
                Text { anchors.verticalCenter: parent.verticalCenter; text: "Search Radius"; color: TovanaTheme.ink; font.pixelSize: TovanaTheme.fontSizeLg; font.weight: Font.DemiBold }
                Rectangle {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: radiusText.implicitWidth + 2 * TovanaTheme.space3
                    height: 30
                    radius: 15
                    color: TovanaTheme.brand
                    Text { id: radiusText; objectName: "radiusLabel"; anchors.centerIn: parent; text: picker.radiusLabel; color: TovanaTheme.white; font.pixelSize: TovanaTheme.fontSizeSm; font.weight: Font.Bold }
                }
            }
            TvSlider {
                id: slider
                objectName: "radiusSlider"
                width: parent.width
                from: 1
                to: picker.sliderMaximum
                stepSize: 1
                snapMode: Slider.SnapAlways
                value: picker.sliderValue
                onMoved: picker.setRadius(value)
            }
            Item {
                width: parent.width
                height: 28
                Text { anchors.verticalCenter: parent.verticalCenter; text: "1 mi"; color: TovanaTheme.slate; font.pixelSize: TovanaTheme.fontSizeXs }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: TovanaTheme.space2
                    Text { anchors.verticalCenter: parent.verticalCenter; text: picker.sliderMaximum + " mi"; color: TovanaTheme.slate; font.pixelSize: TovanaTheme.fontSizeXs }
                    Rectangle {
                        id: rangePill
                        objectName: "rangeToggle"
                        width: rangeRow.implicitWidth + 2 * TovanaTheme.space2
                        height: 26
                        radius: 13
                        color: picker.showExtendedRange ? TovanaTheme.brandPanelFill : TovanaTheme.softSurface
                        Row {
                            id: rangeRow
                            anchors.centerIn: parent
                            spacing: TovanaTheme.space1
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: picker.showExtendedRange ? "Less" : "More"
                                color: picker.showExtendedRange ? TovanaTheme.brand : TovanaTheme.slate
                                font.pixelSize: TovanaTheme.fontSizeXs
                                font.weight: Font.DemiBold
                            }
                            TvIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: picker.showExtendedRange ? "unfold_less" : "unfold_more"
                                size: 14
                                color: picker.showExtendedRange ? TovanaTheme.brand : TovanaTheme.slate
                            }
                        }
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: picker.toggleRange() }
                        TvButtonFeedback {
                            toolTip: picker.showExtendedRange ? "Up to 15 miles" : "Up to 50 miles"
                            veilColor: TovanaTheme.blackAt(0.06)
                            onActivated: picker.toggleRange()
                        }
                    }
                }
            }
            TvButton {
                objectName: "confirmLocation"
                width: parent.width
                label: "Confirm Location"
                onPressed: picker.confirm()
            }
        }
    }
}
