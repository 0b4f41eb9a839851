/*
 * Builds the lines of an HTML5 index page. pageHead opens the document with its style, script and
 * hidden search bar. sectionLine starts a folder, FileLines::line writes one file's paragraph, and
 * tailLine closes main and adds the footer. The embedded script relies on this markup: file rows
 * are recognised by data-size, folders by h2, names come from the link or its .n span, and dates
 * from the time element's datetime.
 */
#include "core/page/html5_page.h"

#include "core/page/html_text.h"
#include "core/page/link_line.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace ondrilo::core::html5 {
namespace {

// Light and dark, each colour at a contrast of 4.5:1 or more on its
// background; no line wider than the screen, however long a name.
constexpr std::string_view kStyle =
    "<style>"
    ":root{color-scheme:light dark;--b:#fff;--t:#1b1b1b;--a:#0b57d0;--v:#6a1b9a;--m:#545454}"
    "@media(prefers-color-scheme:dark){:root{--b:#161616;--t:#e6e6e6;--a:#8ab4f8;--v:#d7aefb;--m:#ababab}}"
    "body{margin:0 auto;max-width:60em;padding:0 1em 1em;background-color:var(--b);color:var(--t);"
    "font:1rem/1.45 system-ui,sans-serif}"
    "a{color:var(--a)}a:visited{color:var(--v)}a,span,h1,h2{overflow-wrap:anywhere}"
    "h1{font-size:1.6em}h2{font-size:1.1em;margin:1.2em 0 .3em}"
    "h2 button{font:inherit;color:inherit;background:none;border:0;padding:0;text-align:start;cursor:pointer}"
    "h2 button:focus-visible{outline:2px solid var(--a)}"
    ".js h2 button::before{content:\"\\25BE\\A0\"}.js h2 [aria-expanded=false]::before{content:\"\\25B8\\A0\"}"
    "p{margin:.35em 0}.n,.s,time{color:var(--m);font-size:.9em;margin-right:.6em}"
    ".x,[hidden]{display:none!important}.t{display:flex;flex-wrap:wrap;gap:.5em 1.5em;margin:1em 0}"
    "input,select{font:inherit;max-width:100%}footer{margin-top:2em;color:var(--m);font-size:.9em}"
    "</style>";

// Folders fold, the filter hides what does not hold its text, and the sort
// orders the files within each folder; without it the page is the list.
constexpr std::string_view kScript =
    "<script>"
    "document.documentElement.classList.add(\"js\");"
    "addEventListener(\"DOMContentLoaded\",()=>{"
    "const m=document.querySelector(\"main\"),t=document.querySelector(\".t\"),"
    "q=t.querySelector(\"input\"),o=t.querySelector(\"select\"),"
    "c=new Intl.Collator(document.documentElement.lang,{numeric:true}),"
    "a=p=>p.querySelector(\"a\").textContent,n=p=>(p.querySelector(\".n\")||p.querySelector(\"a\")).textContent,"
    "d=p=>Date.parse(p.querySelector(\"time\").dateTime),"
    "k={n:(x,y)=>c.compare(n(x),n(y)),t:(x,y)=>c.compare(a(x),a(y)),s:(x,y)=>y.dataset.size-x.dataset.size,"
    "d:(x,y)=>d(y)-d(x),\"\":(x,y)=>x.i-y.i},"
    "g=()=>{const r=[{f:[]}];for(const e of m.children)"
    "e.tagName==\"H2\"?r.push({h:e,f:[]}):e.dataset.size&&r[r.length-1].f.push(e);return r};"
    "m.querySelectorAll(\"[data-size]\").forEach((p,i)=>p.i=i);t.hidden=false;"
    "m.addEventListener(\"click\",e=>{const b=e.target.closest(\"h2 button\");if(!b)return;"
    "const x=b.getAttribute(\"aria-expanded\")==\"true\";b.setAttribute(\"aria-expanded\",!x);"
    "for(const r of g())if(r.h==b.parentNode)r.f.forEach(p=>p.classList.toggle(\"x\",x))});"
    "q.oninput=()=>{const v=q.value.toLowerCase();for(const r of g()){let y=0;"
    "for(const p of r.f){const s=(a(p)+\" \"+n(p)).toLowerCase().includes(v);p.hidden=!s;y|=s}"
    "if(r.h)r.h.hidden=v!=\"\"&&!y}};"
    "o.onchange=()=>{for(const r of g()){const s=r.f.slice().sort(k[o.value]);r.h?r.h.after(...s):m.prepend(...s)}}"
    "})"
    "</script>";

// Each value is a key of the script's comparator table k. The empty value restores the order in
// which the rows were written.
std::string option(std::string_view value, const std::string& text)
{
    return "<option value=\"" + std::string(value) + "\">" + htmlText(text) + "</option>";
}

}  // namespace

// The search bar starts hidden, and the script unhides it once loaded, so a page without the
// script shows no idle controls. The title is "Index" when textOfMarkup leaves nothing of the
// heading.
std::vector<std::string> pageHead(const PageLanguage& language, std::string_view heading)
{
    const std::string title = textOfMarkup(heading);
    const PageLanguage& l = language;
    return {
        "<!DOCTYPE html>",
        "<html lang=\"" + htmlText(l.code) + "\">",
        "<head>",
        "<meta charset=\"utf-8\">",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
        titleLine(title.empty() ? "Index" : title),
        std::string(kStyle),
        std::string(kScript),
        "</head>",
        "<body>",
        headingLine(heading),
        "<div class=\"t\" role=\"search\" hidden><label>" + htmlText(l.filter) +
            " <input type=\"search\"></label> <label>" + htmlText(l.sortBy) + " <select>" + option("", l.asListed) +
            option("n", l.byName) + option("t", l.byTitle) + option("s", l.bySize) + option("d", l.byDate) +
            "</select></label></div>",
        "<main>",
    };
}

std::string titleLine(std::string_view text)
{
    return "<title>" + std::string(text) + "</title>";
}

std::string bodyLine(std::string_view picture)
{
    // The address is percent-encoded, then HTML-escaped, and wrapped in &quot; so it can stand
    // quoted inside the double-quoted style attribute.
    return "<body style=\"background-image:url(&quot;" + htmlText(escapeAddress(picture)) + "&quot;)\">";
}

std::string headingLine(std::string_view heading)
{
    // Written as typed, as the classic page writes it: the user may put
    // markup there on purpose. The page is UTF-8, so only bad bytes change.
    return "<h1>" + validUtf8(heading) + "</h1>";
}

std::string tailLine(std::string_view homePage, std::string_view programVersion, const PageLanguage& language)
{
    // The footer's words are English on every page, as on the classic one.
    return std::string("</main><footer") + (language.code == "en" ? "" : " lang=\"en\"") +
           ">Index created with <a href=\"" + htmlText(homePage) + "\">Ondrilo</a> version " +
           htmlText(programVersion) + ".</footer></body></html>";
}

std::string sectionLine(std::string_view path)
{
    // The script's click handler flips aria-expanded and toggles class x, which the style hides,
    // on the file rows up to the next h2.
    return "<h2><button type=\"button\" aria-expanded=\"true\">" + htmlText(path) + "</button></h2>";
}

std::string sizeText(off_t size, char decimalMark)
{
    static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (size < 1024)
        return std::to_string(size) + " B";
    double value = static_cast<double>(size);
    std::size_t unit = 0;
    // Past the last unit, the value stays counted in EiB.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    // One decimal below ten, where it tells something; whole units above.
    const long long tenths = std::llround(value * 10);
    // Rounding happens once, on tenths, and that figure picks the form. 1536 gives tenths 15, so
    // "1.5 KiB", or "1,5 KiB" with a comma mark. 9.96 KiB gives tenths 100, so it is written whole
    // as "10 KiB".
    std::string text = tenths < 100 ? std::to_string(tenths / 10) + decimalMark + std::to_string(tenths % 10)
                                    : std::to_string(std::llround(value));
    text += ' ';
    text += kUnits[unit];
    return text;
}

namespace {

// Appends n as `width` digits or more, with leading zeros.
void appendNumber(char*& to, long long n, int width)
{
    char digits[24];
    int count = 0;
    // Digits are gathered lowest first, padded with zeros, then copied out in reverse: 7 with
    // width 2 gives "07". No terminator is written.
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    for (; count < width; ++count)
        digits[count] = '0';
    while (count > 0)
        *to++ = digits[--count];
}

// The local time's two forms, from one conversion.
struct LocalTime {
    char shown[48] = "";
    char machine[64] = "";
    explicit LocalTime(const timespec& t)
    {
        const std::time_t seconds = t.tv_sec;
        std::tm local{};
        // If the conversion fails, or the year lies outside 0 to 999999, both buffers stay empty,
        // and so does the time text.
        if (!::localtime_r(&seconds, &local) || local.tm_year + 1900LL < 0 || local.tm_year + 1900LL > 999999)
            return;
        char* to = shown;
        appendNumber(to, local.tm_year + 1900LL, 4);
        *to++ = '-';
        appendNumber(to, local.tm_mon + 1, 2);
        *to++ = '-';
        appendNumber(to, local.tm_mday, 2);
        *to++ = ' ';
        appendNumber(to, local.tm_hour, 2);
        *to++ = ':';
        appendNumber(to, local.tm_min, 2);
        *to = '\0';
        const std::size_t length = static_cast<std::size_t>(to - shown);
        std::copy(shown, to, machine);
        // The space is always six characters from the end, whatever the year's width. With a
        // four-digit year the length is 16, and index 10 becomes 'T'.
        machine[length - 6] = 'T';
        to = machine + length;
        *to++ = ':';
        appendNumber(to, local.tm_sec, 2);
        // tm_gmtoff counts seconds east of UTC. 19800 gives 330 minutes and "+05:30", and -12600
        // gives "-03:30".
        const long offset = local.tm_gmtoff / 60;
        *to++ = offset < 0 ? '-' : '+';
        appendNumber(to, (offset < 0 ? -offset : offset) / 60 % 100, 2);
        *to++ = ':';
        appendNumber(to, (offset < 0 ? -offset : offset) % 60, 2);
        *to = '\0';
    }
};

}  // namespace

std::string shownTime(const timespec& t)
{
    return LocalTime(t).shown;
}

std::string machineTime(const timespec& t)
{
    return LocalTime(t).machine;
}

std::string timeElement(const timespec& t)
{
    // One conversion serves both the attribute and the text, so the two always agree.
    const LocalTime local(t);
    std::string element = "<time datetime=\"";
    element += local.machine;
    element += "\">";
    element += local.shown;
    element += "</time>";
    return element;
}

FileLines::FileLines(std::string_view directory, const PageLanguage& language)
    : fullPrefix_("file://" + escapeHref(directoryPrefix(directory))), decimalMark_(language.decimalMark)
{
}

// The prefix is written as given, before the escaped name. data-size holds the exact byte count,
// which the script's size sort uses, while the shown size is rounded.
std::string FileLines::line(std::string_view prefix, std::string_view name, const std::optional<std::string>& title,
                            const FileFacts& facts) const
{
    const std::string shownName = htmlText(name);
    const std::string size = std::to_string(facts.size);
    std::string line;
    line.reserve(160 + prefix.size() + 3 * name.size() + (title ? title->size() : 0));
    line += "<p data-size=\"";
    line += size;
    line += "\"><a href=\"";
    line += prefix;
    line += escapeHref(name);
    line += "\">";
    // A title is inserted as it stands. Without one, the escaped name is the link text.
    line += title ? *title : shownName;
    line += "</a>";
    // The name is repeated only when it differs. The script's n() falls back to the link text when
    // no .n span exists.
    if (title && *title != shownName) {
        line += " <span class=\"n\">";
        line += shownName;
        line += "</span>";
    }
    line += " <span class=\"s\">";
    line += sizeText(facts.size, decimalMark_);
    line += "</span> ";
    line += timeElement(facts.modified);
    line += "</p>";
    return line;
}

}  // namespace ondrilo::core::html5
