/* SPDX-License-Identifier: Apache-2.0 */
// The programs' manners with their arguments, on Debian's header-only CLI11: --help prints the
// program's own usage text and --version "PROGRAM VERSION", each on standard output; a wrong
// argument is one line on standard error that names it.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

namespace cli {

// "PROGRAM: WHY (PROGRAM --help tells the arguments)" on standard error; the status 2.
inline int refuse(const std::string& program, const std::string& why) {
  std::fprintf(stderr, "%s: %s (%s --help tells the arguments)\n", program.c_str(), why.c_str(),
               program.c_str());
  return 2;
}

// Parses ARGV into APP's options, with -h/--help printing USAGE and --version "NAME VERSION" (the
// app's name): -1 to run on, else the status to exit with (0 after the help or the version, 2
// after a wrong argument).
inline int parse(CLI::App& app, int argc, char** argv, const char* usage,
                 const std::string& version) {
  app.allow_windows_style_options(false);  // "/x" is a path, as under Wine, never an option
  app.set_help_flag("-h,--help");
  app.set_version_flag("--version", app.get_name() + " " + version);
  try {
    app.parse(argc, argv);
    return -1;
  } catch (const CLI::CallForHelp&) {
    std::fputs(usage, stdout);
  } catch (const CLI::CallForVersion& told) {
    std::printf("%s\n", told.what());
  } catch (const CLI::ParseError& error) {
    return refuse(app.get_name(), error.what());
  }
  return 0;
}

}  // namespace cli
