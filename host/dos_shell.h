// Alt+D: suspends the terminals, runs the DOS command interpreter named by
// COMSPEC, and brings all four pages, their cursors, the keyboard handler
// and the text mode back when it exits.
#pragma once

void runDosShell();
