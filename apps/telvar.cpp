// telvar: analyses the results files a configuration file lists.
#include <cstdio>

#include "telvar/telvar.hpp"

int main(int argc, char** argv) {
  int16_t status = telvar_main(argc, argv, stdout);
  return telvar_close(stdout, status);
}
