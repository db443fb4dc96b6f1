# SPDX-License-Identifier: Apache-2.0
# Doxygen's man pages in the shape of a C library's: NAME with the call's purpose, SYNOPSIS with
# the #include and the link flags, DESCRIPTION, RETURN VALUE, ERRORS, EXAMPLE and SEE ALSO as
# sections of their own. Pages of the Markdown files (named after their paths) are dropped: the
# reference's main page is HTML, its other page a man page of its own name.
#   cmake -DDIR=man/man3 -P man_sections.cmake
file(GLOB markdown_pages ${DIR}/md_*.3)
if(markdown_pages)
  file(REMOVE ${markdown_pages})
endif()
set(bs "\\\\") # one backslash, in a regular expression
file(GLOB pages ${DIR}/*.3)
foreach(page IN LISTS pages)
  get_filename_component(name ${page} NAME_WE)
  file(READ ${page} text)
  # The header and the library of the page's calls, told by their names.
  if(name MATCHES "^bx")
    set(header "bxlink/bxlink_io.h")
    set(link "-lbxlink (pkg-config --libs bxlink; CMake: dpslave::bxlink)")
  elseif(name MATCHES "^dpslave_")
    set(header "dpslave_text.h")
    set(link "-ldpslave_text -ldpslave (pkg-config --libs dpslave_text; CMake: dpslave::text)")
  else()
    set(header "dpslave.h")
    set(link "-ldpslave (pkg-config --libs dpslave; CMake: dpslave::dpslave)")
  endif()
  # A group titled "NAME: purpose" is named once.
  string(REGEX REPLACE "\n([A-Za-z_0-9.]+) ${bs}- [A-Za-z_0-9, ]+: " "\n\\1 \\\\- " text "${text}")
  # A group's brief, which Doxygen repeats under NAME, belongs to DESCRIPTION alone.
  string(REGEX REPLACE "(\n.SH NAME\n[^\n]*)\n.PP\n ${bs}- [^\n]*\n" "\\1\n" text "${text}")
  string(REPLACE ".SH SYNOPSIS\n.br\n.PP\n"
                 ".SH SYNOPSIS\n.nf\n\\fB#include <${header}>\\fP\n.fi\n.PP\nLink with ${link}.\n.PP\n"
                 text "${text}")
  string(REPLACE ".SH \"Detailed Description\"\n.PP \n\n.SH" ".SH" text "${text}")
  string(REPLACE ".SH \"Detailed Description\"" ".SH DESCRIPTION" text "${text}")
  string(REPLACE ".PP\n\\fBReturns\\fP\n" ".SH \"RETURN VALUE\"\n" text "${text}")
  string(REPLACE ".PP\n\\fBReturn values\\fP\n" ".SH ERRORS\n" text "${text}")
  string(REPLACE ".PP\n\\fBExample\\fP\n" ".SH EXAMPLE\n" text "${text}")
  # See also: the pages named, in man's own form, NAME(3).
  while(text MATCHES "\n.PP\n${bs}fBSee also${bs}fP\n.RS 4\n([^\n]*)\n.RE\n")
    set(names "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "${bs}fB([A-Za-z_0-9]+)${bs}fP" "\\\\fB\\1\\\\fP(3)" see "${names}")
    string(REPLACE "\n.PP\n\\fBSee also\\fP\n.RS 4\n${names}\n.RE\n" "\n.SH \"SEE ALSO\"\n${see}\n"
                   text "${text}")
  endwhile()
  file(WRITE ${page} "${text}")
endforeach()
