#pragma once
// ICU, opened the first time names are to be ordered: a run that orders no
// names never maps it, and the command line does not pay at its start for
// loading and relocating a library that one small folder may not need.
// The window's toolkit has loaded the same library already, so there the
// opening costs nothing.

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

namespace ondrilo::text::icu {

// The few functions the order of names calls, as the headers declare them.
struct Functions {
    decltype(&::u_foldCase) foldCase;
    decltype(&::uloc_getISO3Language) iso3Language;
    decltype(&::ucol_open) open;
    decltype(&::ucol_close) close;
    decltype(&::ucol_setAttribute) setAttribute;
    decltype(&::ucol_strcoll) compare;
    decltype(&::ucol_getSortKey) sortKey;
};

// Loaded once for the process, by the first caller; null when ICU cannot be
// loaded here.
const Functions* functions();

}  // namespace ondrilo::text::icu
