#pragma once

// Memory allocation suited to receive boxes that grow without limit: called
// once at the start of the program, before the window exists.
void TuneMemoryForGrowingTexts();
