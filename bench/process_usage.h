#pragma once
// What this process holds right now, read from /proc.

// Resident memory in KiB.
long ResidentKiB();
// Open file descriptors.
int OpenDescriptors();
