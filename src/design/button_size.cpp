/*
 * Keeps one fixed row of button measurements per size and serves it as a struct or as a map keyed
 * by the struct's field names.
 */
#include "button_size.h"

using namespace Qt::StringLiterals;

namespace tovana {

ButtonSize::Metrics ButtonSize::metricsOf(Value size)
{
    switch (size) {
    case Small:
        return {36, 12, 16, 12, 8, 6, 16};
    case Large:
        return {56, 16, 24, 24, 16, 12, 24};
    case Medium:
        break;
    }
    return {44, 14, 20, 16, 12, 8, 20};
}

QVariantMap ButtonSize::metrics(int size) const
{
    // The range check comes before the cast, so a stray 7 or -1 yields Medium's row.
    const auto m = metricsOf(size >= Small && size <= Large ? Value(size) : Medium);
    return {
        {u"height"_s, m.height},
        {u"fontSize"_s, m.fontSize},
        {u"iconSize"_s, m.iconSize},
        {u"horizontalInset"_s, m.horizontalInset},
        {u"verticalInset"_s, m.verticalInset},
        {u"cornerRadius"_s, m.cornerRadius},
        {u"spinnerSize"_s, m.spinnerSize},
    };
}

} // namespace tovana
