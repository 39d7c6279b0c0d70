#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The attachment sheet's decisions: which option cards it shows, what a tap
// on one asks for, and the file dialog's filter and result.
class AttachmentPickerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool cameraOffered READ cameraOffered WRITE setCameraOffered NOTIFY changed)
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(QStringList imageNameFilters READ imageNameFilters CONSTANT)

public:
    explicit AttachmentPickerController(QObject *parent = nullptr);

    // Each option as {key, label, icon}: "Library" always, "Camera" only
    // when the screen offers a camera action.
    [[nodiscard]] static QVariantList optionsFor(bool withCamera);
    [[nodiscard]] static QStringList imageNameFilters();
    // A local file path from the file dialog's answer; empty for anything
    // that is no local file.
    Q_INVOKABLE static QString localPath(const QUrl &url);

    [[nodiscard]] bool cameraOffered() const { return _cameraOffered; }
    void setCameraOffered(bool offered);
    [[nodiscard]] QVariantList options() const { return optionsFor(_cameraOffered); }

    // A tap on an option card ("library" or "camera") or on the close button.
    Q_INVOKABLE void choose(const QString &key);
    Q_INVOKABLE void tapClose();

Q_SIGNALS:
    void changed();
    void libraryChosen();
    void cameraChosen();
    void closeRequested();

private:
    bool _cameraOffered = true;
};

} // namespace tovana
