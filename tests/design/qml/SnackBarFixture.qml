import QtQuick
import Tovana.Design

Item {
    width: 480
    height: 320
    Rectangle { id: content; anchors.fill: parent; color: TovanaTheme.scaffoldBg
        TvText { anchors.centerIn: parent; text: "Content behind the toasts"; color: TovanaTheme.textPrimary } }
    ToastLayer { objectName: "layer"; anchors.fill: parent; backdrop: content }

    Component.onCompleted: {
        AppToast.clear()
        AppToast.show("Saved to your profile", AppToast.Success, AppToast.Top)
        AppToast.info("Resuming previous conversation...")
        AppToast.show("A long message that wraps onto more lines than a toast allows, so the third line ends "
                      + "in an ellipsis instead of running on and on without any end in sight at all",
                      AppToast.Error, AppToast.Center)
        TvSnackBar.warning("Notification settings could not be saved")
    }
}
