#pragma once

// Raises the soft limit on open descriptors to the hard limit, so that the
// server can hold far more than a thousand displays (each takes one). Called
// once at the start of the program; a limit the system will not raise stays
// as it was.
void RaiseDescriptorLimit();
