// Start-up: the application object, the stored token, the optional sign-in, the main window.
#pragma once

int qMain(int argc, char **argv);

// Everything qMain does once the application object exists; tests call it with their own.
int runApplication();
