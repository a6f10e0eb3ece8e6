/*
 * Assembles the desktop implementations; each call makes a new set, which copies of the returned
 * struct share.
 */
#include "platform/platform_facilities.h"

PlatformFacilities PlatformFacilities::desktop()
{
    PlatformFacilities p;
    p.folders = std::make_shared<DesktopKnownFolders>();
    p.share = std::make_shared<DesktopFileShare>();
    p.browser = std::make_shared<DesktopSystemBrowser>();
    p.fileChooser = std::make_shared<DesktopFileChooser>();
    p.nfc = std::make_shared<QtNfcTags>();
    // A factory, so no camera source exists until a caller asks.
    p.camera = [] { return std::unique_ptr<FrameSource>(std::make_unique<CameraFrameSource>()); };
    return p;
}
