// telvar: analyses the results files a configuration file lists.
#include <cstdio>

#include "telvar/telvar.hpp"

int main(int argc, char** argv) { return telvar_main(argc, argv, stdout); }
