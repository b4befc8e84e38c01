/*
 * Hands the command line to RunProgram, whose result becomes the exit status.
 */
#include "shell/startup/ProgramStart.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
