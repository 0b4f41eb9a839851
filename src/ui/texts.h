#pragma once
// Every text of the interface that exists in both languages, in one table.

#include <QString>

namespace ondrilo::ui {

enum class Language { Slovenian, English };

// The language flag's rule: exactly "0" is Slovenian, anything else English.
Language languageOf(const QString& languageFlag);

enum class Text {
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
    FilterList,
    AddingLinks,
    LinksAdded,
    FileSaved,
    ListCleared,
    NoDirectory,
    DirectoriesName,
    FilesName,
    PageName,
    PictureName,
    DrivesName,
    FilterName,
};

QString text(Text id, Language language);

// The help and about texts: lines joined by one carriage return.
QString helpText(Language language, const QString& programVersion);
QString aboutText(Language language, const QString& programVersion, const QString& homePage);

}  // namespace ondrilo::ui
