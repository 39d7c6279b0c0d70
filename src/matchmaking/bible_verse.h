#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tovana {

// A verse of the day: the backend's personalised pick with its reason, or one
// of the built-in verses shown while the backend is slow or unreachable.
struct BibleVerse
{
    QString reference;
    QString text;
    std::optional<QString> reason;
    // A verse from the backend without the flag counts as personalised.
    bool isPersonalized = true;
    std::optional<QString> verseId;
    std::optional<QString> algorithmVersion;
    std::optional<double> contextConfidence;

    // None when "reference" or "text" is missing or a key holds a value of
    // another type.
    [[nodiscard]] static std::optional<BibleVerse> fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const BibleVerse &other) const = default;
};

// The built-in verses, each with its reference and text, not personalised.
class BibleVerses
{
public:
    [[nodiscard]] static const QList<BibleVerse> &all();
    // One of them, chosen uniformly.
    [[nodiscard]] static BibleVerse getRandomVerse();
};

} // namespace tovana
