#pragma once
// The html5 page's words in the interface's language, from the catalogue,
// and the encoding a browser assumes there for a title that declares none.

#include "core/page/html5_page.h"
#include "text/catalogue.h"

namespace ondrilo::text {

core::PageLanguage pageLanguage(Language language);

}  // namespace ondrilo::text
