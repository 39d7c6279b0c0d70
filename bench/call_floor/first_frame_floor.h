#pragma once

// Milliseconds from making a bare pair of webrtcbin elements to the first
// decoded frame one receives from the other; -1 if none came within the
// limit.
double webrtcPairFirstFrameMs(int limitMs = 10'000);
