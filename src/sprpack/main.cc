#include "common/program.h"
#include "sprpack/sprpack.h"

int main(int argc, char** argv) { return kit::program_main(argc, argv, kit::run_sprpack); }
