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

// The few functions the order of names calls, as the headers declare
// them, from ICU's two libraries: the common one (case folding, locales)
// and the collation one, which the C locale's order never needs.
struct Common {
    decltype(&::u_foldCase) foldCase;
    decltype(&::uloc_getISO3Language) iso3Language;
};
struct Collation {
    decltype(&::ucol_open) open;
    decltype(&::ucol_close) close;
    decltype(&::ucol_setAttribute) setAttribute;
    decltype(&::ucol_strcoll) compare;
    decltype(&::ucol_getSortKey) sortKey;
};

// Each loaded once for the process, by its first caller; null when it
// cannot be loaded here.
const Common* common();
const Collation* collation();

// Why a library that was needed could not be loaded (the loader's own
// words), or nothing while every load has worked.
const char* notLoaded();

}  // namespace ondrilo::text::icu
