// --help and --version for the programs with a fixed or positional command
// line.
#pragma once

// When argv holds --help (or -h) or --version, prints `usage` or the
// program's name and the library's version to standard output and returns
// true; the program then ends with status 0. A null usage leaves --help to
// the program.
bool help_or_version(int argc, const char* const* argv, const char* program, const char* usage);
