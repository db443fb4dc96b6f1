# SPDX-License-Identifier: Apache-2.0
# Doxygen's man pages leave out a parameter's direction, which its HTML shows: the filter
# repeats [in], [out] or [in,out] for the man pages alone.
s/\\param\[(in|out|in,out)\]( +)([A-Za-z_0-9]+)/\\param[\1]\2\3 \\manonly[\1] \\endmanonly/
