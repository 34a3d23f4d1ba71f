/*
 * Hands the command line to the shared program entry, running texdump.
 */
#include "common/program.h"
#include "texdump/texdump.h"

int main(int argc, char** argv) { return kit::program_main(argc, argv, kit::run_texdump); }
