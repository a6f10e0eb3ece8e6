#pragma once

class AppContext;
class Navigator;
class Overlay;

// "Token" with the push token (or the message token) as selectable text and
// "Ок"; a tap outside does not close it. Returns at once (the dialog, for tests).
Overlay *showPushToken(Navigator *navigator, AppContext *app);
Overlay *showMessageToken(Navigator *navigator, AppContext *app);
