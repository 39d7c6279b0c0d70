#pragma once

#include <QColor>
#include <QJsonArray>
#include <QList>
#include <QString>

namespace tovana {

// The knowledge graph as the memories page draws it: one node per entity
// (by its uuid, the first mention wins) and one link per triplet. Every text
// here comes from the backend and is shown as plain text only.
struct MemoryGraphData
{
    struct Node
    {
        QString uuid;
        QString name;
        QString type;
        QString summary;
    };
    struct Link
    {
        int source = 0;
        int target = 0;
        QString fact;
        QString name;
    };

    QList<Node> nodes;
    QList<Link> links;

    static MemoryGraphData fromTriplets(const QJsonArray &triplets);

    // The label under a node: at most 15 characters, then "...".
    [[nodiscard]] static QString shortLabel(const QString &name);
    // The tooltip's description: at most 150 characters, then "...".
    [[nodiscard]] static QString tooltipSummary(const QString &summary);
    [[nodiscard]] static QColor typeColour(const QString &type);
    // The types with a colour of their own; every other type takes the colour of "".
    [[nodiscard]] static QStringList colouredTypes();
    [[nodiscard]] static double radiusFor(const QString &type);
    // "12 entities • 30 connections".
    [[nodiscard]] static QString statsText(qsizetype nodes, qsizetype links);
};

} // namespace tovana
