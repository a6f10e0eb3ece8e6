#pragma once

class AppContext;

// Hooks the file, link, NFC and barcode commands into the form engine: the
// viewers, the link question, the barcode sheet, and the engine's own file
// and NFC work over the platform facilities.
void installFileScreens(AppContext *context);
