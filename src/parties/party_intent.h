#pragma once

#include <QString>

namespace tovana {

// How a party's intent is shown: an emoji and a title. Any intent this
// client does not know reads as fellowship.
struct PartyIntentLabel
{
    QString emoji;
    QString title;

    [[nodiscard]] static PartyIntentLabel of(const QString &intent);
};

} // namespace tovana
