/*
 * Turns a JSON array of triplets into nodes and links, and holds the rules for the text, colour
 * and size they are shown with. fromTriplets() works in one pass: nodes stand in the order of
 * first mention, links in the order of the triplets. A link names its ends by index into nodes, so
 * reordering or removing nodes would break the links.
 */
#include "memory_graph_data.h"

#include <QHash>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

QString graphTextOr(const QJsonObject &object, QLatin1StringView key, const QString &fallback)
{
    const auto value = object.value(key);
    // A missing key, a value that is not a string and an empty string all give the fallback.
    if (!value.isString())
        return fallback;
    const auto text = value.toString();
    return text.isEmpty() ? fallback : text;
}

// Cuts at most `limit` characters without splitting a surrogate pair.
QString graphCutText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // Lengths count UTF-16 units. With a limit of 15 and a surrogate pair at indices 14 and 15,
    // the cut moves back to 14 and drops the pair whole. The limit must be at least 1, since the
    // unit before the cut is read.
    qsizetype cut = limit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + u"..."_s;
}

} // namespace

MemoryGraphData MemoryGraphData::fromTriplets(const QJsonArray &triplets)
{
    MemoryGraphData graph;
    QHash<QString, int> indexOf;
    // Finds the node for a uuid or adds it. Entries without a uuid share the empty one and so end
    // up as a single node.
    const auto nodeIndex = [&](const QJsonValue &value) {
        const auto object = value.toObject();
        const auto uuid = object.value("uuid"_L1).toString();
        if (const auto found = indexOf.constFind(uuid); found != indexOf.constEnd())
            return found.value();
        graph.nodes.append({uuid, graphTextOr(object, "name"_L1, u"Unknown"_s),
                            graphTextOr(object, "type"_L1, u"Entity"_s), object.value("summary"_L1).toString()});
        indexOf.insert(uuid, int(graph.nodes.size()) - 1);
        return int(graph.nodes.size()) - 1;
    };
    for (const auto &entry : triplets) {
        const auto triplet = entry.toObject();
        const int source = nodeIndex(triplet.value("sourceNode"_L1));
        const int target = nodeIndex(triplet.value("targetNode"_L1));
        const auto edge = triplet.value("edge"_L1).toObject();
        // Triplets A to B and B to C give the nodes A, B, C and the links 0-1 and 1-2.
        graph.links.append(
            {source, target, edge.value("fact"_L1).toString(), graphTextOr(edge, "name"_L1, u"RELATED_TO"_s)});
    }
    return graph;
}

QString MemoryGraphData::shortLabel(const QString &name)
{
    return graphCutText(name, 15);
}

QString MemoryGraphData::tooltipSummary(const QString &summary)
{
    return summary.isEmpty() ? u"No description available"_s : graphCutText(summary, 150);
}

namespace {

const QHash<QString, QColor> &graphTypeColours()
{
    static const QHash<QString, QColor> colours{
        {u"User"_s, QColor(0x34, 0x98, 0xdb)},   {u"Assistant"_s, QColor(0x9b, 0x59, 0xb6)},
        {u"Entity"_s, QColor(0xe6, 0x7e, 0x22)}, {u"Person"_s, QColor(0xe7, 0x4c, 0x3c)},
        {u"Place"_s, QColor(0x1a, 0xbc, 0x9c)},  {u"Event"_s, QColor(0xf3, 0x9c, 0x12)},
        {u"Thing"_s, QColor(0x95, 0xa5, 0xa6)},
    };
    return colours;
}

} // namespace

QColor MemoryGraphData::typeColour(const QString &type)
{
    return graphTypeColours().value(type, QColor(0x34, 0x49, 0x5e));
}

QStringList MemoryGraphData::colouredTypes()
{
    // A QHash has no fixed key order, so callers must not rely on one.
    return graphTypeColours().keys();
}

double MemoryGraphData::radiusFor(const QString &type)
{
    // The node layer keeps the radius in a quint8, so it has to be a whole number no larger than
    // 255.
    return type == "User"_L1 ? 12 : 10;
}

QString MemoryGraphData::statsText(qsizetype nodes, qsizetype links)
{
    return u"%1 entities \u2022 %2 connections"_s.arg(nodes).arg(links);
}

} // namespace tovana
