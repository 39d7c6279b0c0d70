import QtQuick
import Tovana.Design

// The glow and drifting particles behind the waiting screen. They hold still
// while the window is idle or out of sight (the field follows ActivityMonitor).
Item {
    TvRadialGlow { anchors.fill: parent }
    TvParticleField {
        anchors.fill: parent
        periodMs: 18000
        particles: {
            const out = []
            for (let i = 0; i < 24; ++i)
                out.push({ x: (i * 37 % 100) / 100, size: 2 + i % 4, speed: 0.5 + (i % 5) / 10,
                           opacity: 0.15 + (i % 4) / 20, phase: (i * 13 % 100) / 100 })
            return out
        }
    }
}
