/*
 * Program entry: hands the arguments to RunMixora and returns its exit code.
 */
#include "mixora/app/ostartup.h"

int main(int argc, char** argv) { return mixora::app::RunMixora(argc, argv); }
