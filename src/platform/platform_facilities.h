#pragma once

#include <memory>

#include "platform/barcode_camera.h"
#include "platform/file_share.h"
#include "platform/known_folders.h"
#include "platform/nfc_tags.h"

// The platform facilities of the form engine and its sheets: the desktop's
// own by default; tests put the in-memory ones in their place.
struct PlatformFacilities {
    std::shared_ptr<KnownFolders> folders;
    std::shared_ptr<FileShare> share;
    std::shared_ptr<SystemBrowser> browser;
    std::shared_ptr<FileChooser> fileChooser;
    std::shared_ptr<NfcTags> nfc;
    FrameSourceFactory camera;

    static PlatformFacilities desktop();
};
