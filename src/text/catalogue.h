#pragma once
// Every text that exists in both languages, for the window and the command
// line alike: one table, each text written once, chosen at the moment of use.

#include <string>
#include <string_view>
#include <vector>

namespace ondrilo::text {

enum class Language { Slovenian, English };

// The language flag's rule: exactly "0" is Slovenian, anything else English.
Language languageOfFlag(std::string_view flag);
// LC_ALL, LC_MESSAGES or LANG, the first one set: beginning with "sl" is
// Slovenian, anything else English.
Language languageOfLocale();

enum class Text {
    // The window's captions and menus.
    AddLinksButton,
    FinishAndSaveButton,
    ClearButton,
    FullPathBox,
    BackgroundBox,
    SubdirectoriesBox,
    IgnoreTitlesBox,
    HeadingLabel,
    FileMenu,
    AboutMenu,
    UpdateItem,
    HelpItem,
    RefreshItem,
    ExitItem,
    StopItem,
    WholeTreeItem,
    FilterList,
    // The status line.
    AddingLinks,
    LinksAdded,
    FileSaved,
    ListCleared,
    SweepRunning,
    StoppedFinding,  // %1 directories found
    StoppedWriting,  // %1 directories done, %2 queued, %3 links
    // Progress: the window's panel and the command line's progress line.
    FindingDirectories,  // %1 directories found
    Progress,            // %1 directories done, %2 queued, %3 links, %4 seconds
    // The plain message box.
    LeftOutHeading,
    LeftOutUnexpanded,  // %1 count, %2 the bound
    LeftOutUnenterable,
    LeftOutVanished,
    LeftOutWholeTreeHint,
    AndMore,  // %1 count
    // Names a screen reader gives the controls that have no caption of their own.
    DirectoriesName,
    FilesName,
    PageName,
    PictureName,
    DrivesName,
    FilterName,
    StatusBarName,
    // ondrilo-index.
    IndexHelp,        // %1 the program's name
    TryHelp,          // %1 the program's name
    NoSuchDirectory,  // %1 the directory
    NotADirectory,    // %1 the path
    BadLanguage,      // %1 the value given
    TooManyOperands,  // %1 the first extra operand
    UnknownOption,    // %1 the option
    NeedsValue,       // %1 the option
    CannotEnter,
    LeftOutBecause,  // %1 the reason
    EmptyDirectory,
    EmptyFileName,
    AmbiguousOption,
    NoWorkingDirectory,  // %1 the system's reason
    PastTheBound,        // %1 count, %2 the bound
    RelativeWithFullPath,
    PatternWithSemicolon,  // %1 the pattern
    BadDepth,              // %1 the value given
    BadCharset,            // %1 the value given
    // The window's menu, after the sweep's items.
    RelativeLinksItem,
    Html5PageItem,
    // The status line, when the page format is changed.
    NextPageHtml5,
    NextPageClassic,
    // ondrilo-index's page format.
    BadFormat,       // %1 the value given
    CharsetNotUtf8,  // %1 the value given
    // The html5 page's own words.
    PageFilter,
    PageSortBy,
    PageAsListed,
    PageByName,
    PageByTitle,
    PageBySize,
    PageByDate,
};

// The text as UTF-8.
std::string_view utf8(Text id, Language language);

// The pattern with the values in place of %1 to %9, by plain replacement: a
// value may hold "%" itself.
std::string filled(std::string_view pattern, const std::vector<std::string>& values);
std::string filled(Text id, Language language, const std::vector<std::string>& values = {});

}  // namespace ondrilo::text
