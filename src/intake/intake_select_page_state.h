#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class IntakeAnswer;

// The cultural-background page: the eight categories, a category's entries,
// and the search across both levels. Tapping an entry writes it as the
// answer and reports entryChosen(); a category is never an answer.
class IntakeSelectPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("intake_answer.h")
    Q_PROPERTY(tovana::IntakeAnswer *answer READ answer WRITE setAnswer NOTIFY rowsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY rowsChanged)
    // Each row: "text", "isCategory" (a chevron), "checked" (the stored answer).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
public:
    explicit IntakeSelectPageState(QObject *parent = nullptr);

    [[nodiscard]] IntakeAnswer *answer() const { return _answer; }
    void setAnswer(IntakeAnswer *answer);
    [[nodiscard]] QString query() const { return _query; }
    void setQuery(const QString &query);
    [[nodiscard]] QString selectedCategory() const { return _category; }
    [[nodiscard]] QVariantList rows() const { return _rows; }
    [[nodiscard]] QStringList rowTexts() const;

    Q_INVOKABLE void tap(const QString &text);
    Q_INVOKABLE void backToCategories();

Q_SIGNALS:
    void queryChanged();
    void rowsChanged();
    void entryChosen();

private:
    void _refresh();

    QPointer<IntakeAnswer> _answer;
    QString _query;
    QString _category;
    QVariantList _rows;
};

} // namespace tovana
