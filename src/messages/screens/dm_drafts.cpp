/*
 * Finds or makes one store per services object, as a direct child looked up by a fixed object
 * name, so Qt's parent ownership frees it along with those services.
 */
#include "dm_drafts.h"

#include "foundation/app_services.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kDmDraftsName = u"dmDrafts"_s;
}

DmDrafts::DmDrafts(AppServices &services)
    : QObject(&services)
{
    setObjectName(kDmDraftsName);
}

DmDrafts &DmDrafts::of(AppServices &services)
{
    if (auto *existing = services.findChild<DmDrafts *>(kDmDraftsName, Qt::FindDirectChildrenOnly))
        return *existing;
    return *new DmDrafts(services);
}

QString DmDrafts::key(const QString &userId, const QString &channelId)
{
    // The newline keeps the parts apart: without it "ab" with "c" and "a" with "bc" would share
    // one key.
    return userId + u'\n' + channelId;
}

void DmDrafts::keep(const QString &key, const QString &text)
{
    if (text.trimmed().isEmpty())
        _texts.remove(key);
    else
        _texts.insert(key, text);
}

} // namespace tovana
