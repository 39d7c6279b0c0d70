#pragma once

// Milliseconds from making a bare pair of webrtcbin elements to the first
// decoded frame one receives from the other; -1 if none came within the
// limit.
double webrtcPairFirstFrameMs(int limitMs = 10'000);

// The CPU milliseconds per 10 s that one side of a bare webrtcbin pair takes
// to carry a call's sound both ways (the tone in 20 ms frames, Opus, ICE,
// DTLS-SRTP and RTCP, decoded on arrival), nothing else: the pair's process
// time over the span, halved. cpuMs reads the process's CPU time. -1 if the
// pair could not be made or did not carry the sound all along.
double webrtcPairSoundCpuMs(int warmUpMs, int spanMs, double (*cpuMs)());
