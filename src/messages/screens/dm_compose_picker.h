#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The composer's recipient picker: the entries handed in when it opened
// (fixed while it is open), a search over their names and the selection,
// which survives the search and is handed over in list order. A pick moves
// only the selection: the shown list stays as it is, so the view under the
// pointer does not move.
class DmComposePicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList recipients READ recipients WRITE setRecipients NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QVariantList filtered READ filtered NOTIFY changed)
    Q_PROPERTY(QVariantList selected READ selected NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY selectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY selectionChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)

public:
    explicit DmComposePicker(QObject *parent = nullptr);

    [[nodiscard]] QVariantList recipients() const { return _recipients; }
    void setRecipients(const QVariantList &recipients);
    [[nodiscard]] QString query() const { return _query; }
    [[nodiscard]] QVariantList filtered() const;
    [[nodiscard]] QVariantList selected() const;
    [[nodiscard]] QStringList selectedIds() const { return _selectedIds; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString emptyText() const;

    Q_INVOKABLE void setSearchText(const QString &text);
    Q_INVOKABLE void toggle(const QString &id);
    Q_INVOKABLE bool isSelected(const QString &id) const { return _selectedIds.contains(id); }

Q_SIGNALS:
    void changed();
    void selectionChanged();

private:
    QVariantList _recipients;
    QString _query;
    QStringList _selectedIds; // in the order of tapping
};

} // namespace tovana
