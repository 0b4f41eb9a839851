#include "text/icu.h"

#include <atomic>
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

std::atomic<const char*> whyNotLoaded{nullptr};

void* openLibrary(const char* base)
{
    const std::string name = std::string(base) + ".so." U_ICU_VERSION_SHORT;
    void* library = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        // Kept for the process: the report comes after the page is built.
        const char* reason = ::dlerror();
        static const std::string kept = reason ? reason : name + ": not loaded";
        whyNotLoaded = kept.c_str();
    }
    return library;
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
const Common* loadCommon()
{
    void* library = openLibrary("libicuuc");
    static Common f{};
    const bool all = library != nullptr && ONDRILO_ICU_FIND(library, u_foldCase, f.foldCase) &&
                     ONDRILO_ICU_FIND(library, uloc_getISO3Language, f.iso3Language);
    return all ? &f : nullptr;
}

const Collation* loadCollation()
{
    void* library = openLibrary("libicui18n");
    static Collation f{};
    const bool all = library != nullptr && ONDRILO_ICU_FIND(library, ucol_open, f.open) &&
                     ONDRILO_ICU_FIND(library, ucol_close, f.close) &&
                     ONDRILO_ICU_FIND(library, ucol_setAttribute, f.setAttribute) &&
                     ONDRILO_ICU_FIND(library, ucol_strcoll, f.compare) &&
                     ONDRILO_ICU_FIND(library, ucol_getSortKey, f.sortKey);
    return all ? &f : nullptr;
}

}  // namespace

const Common* common()
{
    static const Common* const loaded = loadCommon();
    return loaded;
}

const Collation* collation()
{
    static const Collation* const loaded = loadCollation();
    return loaded;
}

const char* notLoaded()
{
    return whyNotLoaded;
}

}  // namespace ondrilo::text::icu
