#include "text/icu.h"

#include <dlfcn.h>
#include <string>
#include <unicode/uvernum.h>

namespace ondrilo::text::icu {
namespace {

// The names the program was built against: the library's file name carries
// ICU's major version, and so, unless ICU was built without renaming, does
// every function's (ucol_open is ucol_open_72 in ICU 72). The headers
// spell both, so neither is guessed: the headers rename each function by a
// macro, and quoting the name after that expansion gives the symbol they
// would have linked.
#define ONDRILO_ICU_QUOTE(name) #name
#define ONDRILO_ICU_SYMBOL(name) ONDRILO_ICU_QUOTE(name)

void* openLibrary(const char* base)
{
    const std::string name = std::string(base) + ".so." U_ICU_VERSION_SHORT;
    return ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
}

// The function by its versioned name, or else by its plain one (an ICU
// built without renaming exports that).
template <typename Function>
bool find(void* library, const char* versioned, const char* plain, Function& out)
{
    void* found = ::dlsym(library, versioned);
    if (found == nullptr)
        found = ::dlsym(library, plain);
    out = reinterpret_cast<Function>(found);
    return found != nullptr;
}

#define ONDRILO_ICU_FIND(library, name, field) find(library, ONDRILO_ICU_SYMBOL(name), #name, field)

// The libraries stay open for the life of the process: a collator may be
// in use until its very end.
const Functions* load()
{
    void* common = openLibrary("libicuuc");
    void* collation = openLibrary("libicui18n");
    if (common == nullptr || collation == nullptr)
        return nullptr;
    static Functions f{};
    const bool all =
        ONDRILO_ICU_FIND(common, u_foldCase, f.foldCase) &&
        ONDRILO_ICU_FIND(common, uloc_getISO3Language, f.iso3Language) &&
        ONDRILO_ICU_FIND(collation, ucol_open, f.open) && ONDRILO_ICU_FIND(collation, ucol_close, f.close) &&
        ONDRILO_ICU_FIND(collation, ucol_setAttribute, f.setAttribute) &&
        ONDRILO_ICU_FIND(collation, ucol_strcoll, f.compare) && ONDRILO_ICU_FIND(collation, ucol_getSortKey, f.sortKey);
    return all ? &f : nullptr;
}

}  // namespace

const Functions* functions()
{
    static const Functions* const loaded = load();
    return loaded;
}

}  // namespace ondrilo::text::icu
