#pragma once
// Ends the event loop on SIGTERM and SIGINT.
void QuitOnTermination();
