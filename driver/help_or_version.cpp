/*
 * Goes through the arguments from left to right and answers the first request it finds, so
 * "--version --help" prints the version.
 */
#include "help_or_version.h"

#include <cstdio>
#include <cstring>

#include "aedqds/aedqds_c.h"

bool help_or_version(int argc, const char* const* argv, const char* program, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    // With a null usage --help is skipped, and a later --version still counts.
    if (usage != nullptr && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
      std::fputs(usage, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s (aedqds) %s\n", program, aedqds_version());
      return true;
    }
  }
  return false;
}
