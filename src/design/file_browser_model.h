#pragma once

#include <QAbstractListModel>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// What the app's file dialog lists: the folders of one folder and its files
// that match the dialog's filters, folders first, each group by name. Hidden
// entries stay out. Moving is by index (into a folder) and up to the parent,
// so that a test walks it as the keys do.
class FileBrowserModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl folder READ folder WRITE setFolder NOTIFY folderChanged)
    // Filters as file dialogs take them: "Pictures (*.jpg *.png)"; a file
    // matching any of their patterns is listed.
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
    Q_PROPERTY(QString folderName READ folderName NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // More entries than are listed: the folder holds over kMaxEntries.
    Q_PROPERTY(bool truncated READ truncated NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, IsFolderRole, UrlRole };
    Q_ENUM(Role)
    static constexpr int kMaxEntries = 5000;

    explicit FileBrowserModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] QUrl folder() const { return QUrl::fromLocalFile(_folder); }
    void setFolder(const QUrl &folder);
    [[nodiscard]] QStringList nameFilters() const { return _nameFilters; }
    void setNameFilters(const QStringList &filters);
    [[nodiscard]] QString folderName() const;
    [[nodiscard]] bool canGoUp() const;
    [[nodiscard]] bool truncated() const { return _truncated; }

    // The patterns of filters such as "vCard files (*.vcf *.vcard)".
    [[nodiscard]] static QStringList patternsOf(const QStringList &filters);

    // Enters the folder at `index`, or answers the file's address there; an
    // empty address for a folder or an index out of the list.
    Q_INVOKABLE QUrl activate(int index);
    // To the parent folder; the row of the folder left, to stand on it.
    Q_INVOKABLE int goUp();
    // Reads the folder again.
    Q_INVOKABLE void refresh();
    // For saving: the address of a file of that name in the folder (only
    // the name's last part counts, so it cannot lead out of the folder);
    // empty for a name that is none.
    Q_INVOKABLE QUrl fileNamed(const QString &name) const;
    // Whether the folder already holds something of that name.
    Q_INVOKABLE bool holds(const QString &name) const;

Q_SIGNALS:
    void folderChanged();
    void nameFiltersChanged();
    void countChanged();

private:
    void _enter(const QString &path);

    QString _folder;
    QStringList _nameFilters;
    QList<QFileInfo> _entries;
    bool _truncated = false;
};

} // namespace tovana
