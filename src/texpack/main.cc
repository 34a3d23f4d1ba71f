#include "common/program.h"
#include "texpack/texpack.h"

int main(int argc, char** argv) { return kit::program_main(argc, argv, kit::run_texpack); }
