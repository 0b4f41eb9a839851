/*
 * Builds the fixed lines of a classic index page: a twelve-line head ending in the heading and an
 * open list, a three-line tail that closes the list with a footer, and the body tag that replaces
 * the head's plain one when a background picture is set.
 */
#include "core/page/page_frame.h"

#include "core/page/link_line.h"

namespace ondrilo::core {

// The heading goes in unescaped, so markup typed in it stays markup: "Docs" gives "<H2>Docs</H2>".
std::string headingLine(std::string_view heading)
{
    std::string line = "<H2>";
    line += heading;
    line += "</H2>";
    return line;
}

std::vector<std::string> pageHead(std::string_view heading)
{
    // The body tag lands at index 9 and the heading at 10, matching kBodyTagSlot and kHeadingSlot;
    // any line added above them shifts both.
    return {
        "<HTML>",
        "<HEAD><TITLE>Index created with Ondrilo</TITLE>",
        "<STYLE>",
        // One line, written in two pieces.
        "li,ul {font-family: Verdana, Tahoma, Arial, Helvetica, sans-serif; font-size: 10pt; "  // NOLINT(bugprone-suspicious-missing-comma)
        "font-style: strong; color: #000000}",
        "h2 {font-family: Verdana, Tahoma, Arial, Helvetica, sans-serif; font-size: 14pt; color: #808080}",
        "A:link {text-decoration: none ; color: #0000FF; font-size: 8pt;}",
        "A:visited {text-decoration: none ; color: #740163; font-size: 8pt;}",
        "</STYLE>",
        "</HEAD>",
        "<BODY BGCOLOR=\"#C0C0C0\">",
        headingLine(heading),
        "<UL>",
    };
}

std::vector<std::string> pageTail(std::string_view homePage, std::string_view programVersion)
{
    std::string footer = "<HR><FONT SIZE=-2 FACE=\"Arial, Helvetica\">Index created with <A HREF=\"";
    footer += homePage;
    footer += "\">Ondrilo</A> version ";
    footer += programVersion;
    footer += ".</FONT>";
    return {"</UL>", std::move(footer), "</BODY></HTML>"};
}

std::string backgroundBodyTag(std::string_view picture)
{
    // Only the picture is passed through escapeAddress.
    return "<BODY BACKGROUND=\"" + escapeAddress(picture) + "\">";
}

}  // namespace ondrilo::core
