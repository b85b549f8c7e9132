#pragma once
// Ends the event loop on SIGTERM and SIGINT: the signal handler only writes a
// byte to a pipe, and the event loop reads it and quits.
void QuitOnTermination();
