// expdata: a study's results files as tidy trials, a BIDS dataset and the task's effects.
#include "expdata/cli.hpp"

int main(int argc, char** argv) { return expdata::expdata_main(argc, argv); }
