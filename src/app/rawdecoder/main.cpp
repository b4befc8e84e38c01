// The helper process (Helper.h): the program's fragile file parsers run here
// and never in the editor.
#include "app/rawdecoder/Helper.h"

int main(int argc, char** argv) { return RunHelper(argc, argv); }
