#pragma once

class AppContext;

// Hooks the modal form page and the parameter dialog page into the form
// engine's command interpreter.
void installSectionScreens(AppContext *context);
