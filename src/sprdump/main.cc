#include "common/program.h"
#include "sprdump/sprdump.h"

int main(int argc, char** argv) { return kit::program_main(argc, argv, kit::run_sprdump); }
