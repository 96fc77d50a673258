// What the DOS program learns about the tty service while it runs.
#pragma once

// Says on standard output that no tty service answered the installation
// check, and how to load one; says nothing when the service was there or was
// never asked for.
void reportMissingTtyService();
