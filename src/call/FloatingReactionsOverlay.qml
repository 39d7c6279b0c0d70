import QtQuick
import Tovana.Call

// The live reactions over the whole call. It never takes pointer input.
Item {
    id: root

    // Entries {"emoji", "id", "timestamp"}, in the order they were chosen.
    property var reactions: []

    enabled: false

    Repeater {
        // Keyed by id, so an entry keeps its animation while others come and
        // go.
        model: ListModel { id: live }
        delegate: FloatingReaction {
            required emoji
            required createdMicros
            areaWidth: root.width
            areaHeight: root.height
        }
    }

    onReactionsChanged: {
        const ids = root.reactions.map(r => String(r.id))
        for (let i = live.count - 1; i >= 0; --i) {
            if (ids.indexOf(live.get(i).id) < 0)
                live.remove(i)
        }
        const present = []
        for (let i = 0; i < live.count; ++i)
            present.push(live.get(i).id)
        for (const r of root.reactions) {
            if (present.indexOf(String(r.id)) < 0)
                live.append({ id: String(r.id), emoji: r.emoji, createdMicros: CallViewGeometry.nowMs() * 1000 + Math.floor(Math.random() * 1000) })
        }
    }
}
