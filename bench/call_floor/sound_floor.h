#pragma once

// The CPU milliseconds per 10 s that one side of a call carrying only sound
// takes on this stack: a webrtcbin in this process and another in a child
// process (this program again, run with --sound-peer), each sending the
// call's tone in 20 ms Opus frames to the other over ICE and DTLS-SRTP with
// RTCP and decoding what it receives, signalled through pipes. Only this
// process's time is counted, as only the app's is in a call. cpuMs reads
// this process's CPU time. -1 if the call could not be made or did not
// carry the sound all along.
double webrtcSoundSideCpuMs(int warmUpMs, int spanMs, double (*cpuMs)());

// The other side, run by the child: answers on standard output what comes
// on standard input, until standard input ends.
int webrtcSoundPeer();
