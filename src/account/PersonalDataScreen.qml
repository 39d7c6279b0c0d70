import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Account

// The person's name, and the deletion of their account.
TvScaffoldSheet {
    id: root

    readonly property alias controller: controller
    // The interface texts in the chosen language.
    readonly property var texts: AppServices.languageProvider.texts

    title: root.texts["personal_data"] ?? "Personal Data"

    PersonalDataController {
        id: controller
        services: AppServices
        onNameLoaded: {
            firstNameField.text = controller.firstName
            lastNameField.text = controller.lastName
        }
    }

    Component.onCompleted: controller.start()

    TvContentColumn {
        anchors.fill: parent
        centerVertically: false
        topPadding: TovanaTheme.space5
        bottomPadding: TovanaTheme.space5

        ColumnLayout {
            width: parent.width
            spacing: TovanaTheme.space4

            TvText { text: "Profile Information"; role: "sectionHeading"; color: TovanaTheme.textPrimary }
            TvText { text: "Update your name information"; role: "bodySmall"; color: TovanaTheme.textSecondary }
            AppTextField {
                id: firstNameField
                objectName: "firstNameField"
                Layout.fillWidth: true
                labelText: "First Name"
                // On the page, which turns dark at night.
                labelColor: TovanaTheme.textSecondary
            }
            AppTextField {
                id: lastNameField
                objectName: "lastNameField"
                Layout.fillWidth: true
                labelText: "Last Name"
                // On the page, which turns dark at night.
                labelColor: TovanaTheme.textSecondary
            }
            TvButton {
                objectName: "updateNameButton"
                Layout.fillWidth: true
                label: "Update Name"
                isLoading: controller.isUpdating
                enabled: !controller.isUpdating
                onPressed: controller.updateName(firstNameField.text, lastNameField.text)
            }

            TvListDivider { Layout.fillWidth: true }

            // The delete row.
            TvSectionCard {
                Layout.fillWidth: true
                contentItem: TvListItem {
                    objectName: "deleteRow"
                    icon: "delete"
                    title: root.texts["delete_data"] ?? "Delete Personal Data"
                    subtitle: (root.texts["permanently_delete_data"] ?? "") + " "
                              + (root.texts["action_cannot_done"] ?? "")
                    onTap: confirmDialog.show()
                }
            }
        }
    }

    BaseDialog {
        id: confirmDialog
        objectName: "deleteConfirmDialog"
        dismissible: true
        title: "Delete account"
        message: "Are you sure you want to delete your account?"
        actions: [
            DialogAction {
                label: "No"
                onPressed: confirmDialog.done("no")
            },
            DialogAction {
                label: "Yes"
                isPrimary: true
                isDestructive: true
                onPressed: {
                    confirmDialog.done("yes")
                    controller.deleteAccount()
                }
            }
        ]
    }

    // Covers the screen for the whole deletion.
    Rectangle {
        objectName: "deletingOverlay"
        anchors.fill: parent
        visible: controller.isDeleting
        color: TovanaTheme.blackAt(0.4)
        MouseArea { anchors.fill: parent }
        TvSpinner {
            anchors.centerIn: parent
            diameter: 40
            strokeWidth: 3
        }
    }
}
