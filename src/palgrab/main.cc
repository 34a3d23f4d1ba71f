/*
 * Entry point: program_main runs run_palgrab on the command-line arguments.
 */
#include "common/program.h"
#include "palgrab/palgrab.h"

int main(int argc, char** argv) { return kit::program_main(argc, argv, kit::run_palgrab); }
