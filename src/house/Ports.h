// Ports.h: the COM entries the panel offers for the house, and the longest
// wait after opening one that can be asked for.

#ifndef VELMO_PORTS_H
#define VELMO_PORTS_H

// The COM entries there are: COM 1 to COM kComPortCount.
constexpr int kComPortCount = 9;

// The longest wait after opening a port that can be asked for, in ms.
constexpr int kMaxOpenWaitMs = 5000;

#endif
