/*
 * Filters and selects over one list of map entries, reading "name" for the search and "id" for the
 * selection. Nothing is cached: the filtered and selected lists are rebuilt on each read, so the
 * signals only tell a view to read again. A new list clears the search and the selection.
 */
#include "dm_compose_picker.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace tovana {

DmComposePicker::DmComposePicker(QObject *parent)
    : QObject(parent)
{
}

void DmComposePicker::setRecipients(const QVariantList &recipients)
{
    _recipients = recipients;
    _selectedIds.clear();
    _query.clear();
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

QVariantList DmComposePicker::filtered() const
{
    if (_query.isEmpty())
        return _recipients;
    QVariantList shown;
    for (const auto &entry : _recipients) {
        // The query is already in lower case, so only the name is lowered: "AN" is kept as "an"
        // and finds "Joanna".
        if (entry.toMap().value(u"name"_s).toString().toLower().contains(_query))
            shown.append(entry);
    }
    return shown;
}

QVariantList DmComposePicker::selected() const
{
    QVariantList entries;
    for (const auto &entry : _recipients) {
        if (_selectedIds.contains(entry.toMap().value(u"id"_s).toString()))
            entries.append(entry);
    }
    return entries;
}

QString DmComposePicker::title() const
{
    if (_selectedIds.isEmpty())
        return u"New Message"_s;
    return u"New Message (%1 selected)"_s.arg(_selectedIds.size());
}

QString DmComposePicker::emptyText() const
{
    return _query.isEmpty() ? u"No contacts yet"_s : u"No contacts found"_s;
}

void DmComposePicker::setSearchText(const QString &text)
{
    _query = text.toLower();
    Q_EMIT changed();
}

void DmComposePicker::toggle(const QString &id)
{
    if (!_selectedIds.removeOne(id))
        _selectedIds.append(id);
    Q_EMIT selectionChanged();
}

} // namespace tovana
