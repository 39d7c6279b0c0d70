#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <qqmlintegration.h>

namespace tovana {

// The languages a person can be matched in.
struct MatchLanguage
{
    QString id;
    QString name;
    QString flag;
};

class MatchLanguages
{
public:
    // What the picker offers, in its order ("any" is not offered).
    [[nodiscard]] static const QList<MatchLanguage> &pickerList();
    // The picker's entries whose lower-case name or id contains the query,
    // lower-cased but not trimmed; all of them for an empty query.
    [[nodiscard]] static QList<MatchLanguage> filtered(const QString &query);
    // The display name and flag of any match-language id, "any" included;
    // an unknown id is shown as itself with the globe.
    [[nodiscard]] static QString displayName(const QString &id);
    [[nodiscard]] static QString flag(const QString &id);
};

// The language page's state: the marked id and the search query.
class LanguagePickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // Rows {id, name, flag, selected}, already filtered.
    Q_PROPERTY(QVariantList options READ options NOTIFY optionsChanged)
public:
    using QObject::QObject;

    [[nodiscard]] QString selected() const { return _selected; }
    void setSelected(const QString &id);
    [[nodiscard]] QString query() const { return _query; }
    void setQuery(const QString &query);
    [[nodiscard]] QVariantList options() const;

Q_SIGNALS:
    void selectedChanged();
    void queryChanged();
    void optionsChanged();

private:
    QString _selected;
    QString _query;
};

} // namespace tovana
