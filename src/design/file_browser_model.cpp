/*
 * Lists one local folder for a file dialog and moves through the folder tree. A change of folder
 * goes through _enter(), which stores the path, announces it and calls refresh(); a change of
 * filters calls refresh() too. refresh() rebuilds _entries inside a model reset, and rows, data
 * and navigation read that list, so a row number holds only until the next refresh.
 */
#include "file_browser_model.h"

#include <QDir>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tovana {

FileBrowserModel::FileBrowserModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int FileBrowserModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_entries.size());
}

QVariant FileBrowserModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto &entry = _entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return entry.fileName();
    case IsFolderRole:
        return entry.isDir();
    case UrlRole:
        return QUrl::fromLocalFile(entry.absoluteFilePath());
    default:
        return {};
    }
}

QHash<int, QByteArray> FileBrowserModel::roleNames() const
{
    return {{NameRole, "name"}, {IsFolderRole, "isFolder"}, {UrlRole, "url"}};
}

void FileBrowserModel::setFolder(const QUrl &folder)
{
    if (!folder.isLocalFile())
        return;
    // Cleaned before the comparison, so "/a/b/" and "/a/b" count as the same folder and cause no
    // second read.
    const QString path = QDir::cleanPath(folder.toLocalFile());
    if (path == _folder)
        return;
    _enter(path);
}

void FileBrowserModel::setNameFilters(const QStringList &filters)
{
    if (_nameFilters == filters)
        return;
    _nameFilters = filters;
    Q_EMIT nameFiltersChanged();
    refresh();
}

QString FileBrowserModel::folderName() const
{
    if (_folder.isEmpty())
        return {};
    // A root such as "/" has no last part, so its whole path stands in as the name.
    const QString name = QFileInfo(_folder).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(_folder) : name;
}

bool FileBrowserModel::canGoUp() const
{
    return !_folder.isEmpty() && !QDir(_folder).isRoot();
}

QStringList FileBrowserModel::patternsOf(const QStringList &filters)
{
    QStringList patterns;
    static const QRegularExpression inParentheses(u"\\(([^()]*)\\)"_s);
    for (const auto &filter : filters) {
        // "Pictures (*.jpg *.png)" yields *.jpg and *.png; a filter without parentheses, such as
        // "*.vcf", is split at spaces as it stands.
        const auto match = inParentheses.match(filter);
        const QString list = match.hasMatch() ? match.captured(1) : filter;
        for (const auto &pattern : list.split(u' ', Qt::SkipEmptyParts))
            patterns.append(pattern);
    }
    return patterns;
}

QUrl FileBrowserModel::activate(int index)
{
    if (index < 0 || index >= _entries.size())
        return {};
    const auto entry = _entries.at(index);
    if (entry.isDir()) {
        _enter(entry.absoluteFilePath());
        return {};
    }
    return QUrl::fromLocalFile(entry.absoluteFilePath());
}

int FileBrowserModel::goUp()
{
    if (!canGoUp())
        return -1;
    // Must be read before _enter() replaces _folder. The name is then looked up in the new
    // listing; -1 also results when that folder is not among the rows, for instance because it
    // fell beyond kMaxEntries.
    const QString left = QFileInfo(_folder).fileName();
    QDir parent(_folder);
    parent.cdUp();
    _enter(parent.absolutePath());
    for (int row = 0; row < _entries.size(); ++row) {
        if (_entries.at(row).isDir() && _entries.at(row).fileName() == left)
            return row;
    }
    return -1;
}

void FileBrowserModel::refresh()
{
    beginResetModel();
    _entries.clear();
    _truncated = false;
    if (!_folder.isEmpty()) {
        QDir dir(_folder);
        // Folders whatever their names; files only when they match.
        dir.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable);
        const auto patterns = patternsOf(_nameFilters);
        // Without patterns no name filter is set, and files of any name are listed.
        if (!patterns.isEmpty())
            dir.setNameFilters(patterns);
        dir.setSorting(QDir::DirsFirst | QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
        const auto entries = dir.entryInfoList();
        // Measured before the cut: 5001 entries set the flag and leave 5000 rows. Folders sort
        // first, so files are the first to be dropped.
        _truncated = entries.size() > kMaxEntries;
        _entries = entries.mid(0, kMaxEntries);
    }
    endResetModel();
    // Sent even when the count stays the same, since truncated shares this signal.
    Q_EMIT countChanged();
}

QUrl FileBrowserModel::fileNamed(const QString &name) const
{
    // "sub/a.txt" becomes "a.txt", while "sub/" leaves nothing and gives an empty address.
    const QString leaf = QFileInfo(name.trimmed()).fileName();
    if (_folder.isEmpty() || leaf.isEmpty() || leaf == u"."_s || leaf == u".."_s)
        return {};
    return QUrl::fromLocalFile(QDir(_folder).filePath(leaf));
}

bool FileBrowserModel::holds(const QString &name) const
{
    const QUrl address = fileNamed(name);
    return !address.isEmpty() && QFileInfo::exists(address.toLocalFile());
}

void FileBrowserModel::_enter(const QString &path)
{
    _folder = path;
    // Handlers of this signal still see the old rows; countChanged follows once the new ones are
    // in.
    Q_EMIT folderChanged();
    refresh();
}

} // namespace tovana
