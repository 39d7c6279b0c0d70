#pragma once

namespace tovana {

// Haptic impacts. Desktop machines have no actuator, so these do nothing
// here; callers still make them where a touch device would give feedback.
class Haptics
{
public:
    enum class Impact { Light, Medium, Heavy };

    static void impact(Impact) {}
    static void light() { impact(Impact::Light); }
    static void medium() { impact(Impact::Medium); }
    static void heavy() { impact(Impact::Heavy); }
};

} // namespace tovana
