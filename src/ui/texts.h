#pragma once
// Every text of the interface that exists in both languages, in one table.

#include <QString>

namespace ondrilo::ui {

enum class Language { Slovenian, English };

// The language flag's rule: exactly "0" is Slovenian, anything else English.
Language languageOf(const QString& languageFlag);

enum class Text {
    Button1,
    Button2,
    Button3,
    CheckBox1,
    CheckBox2,
    CheckBox3,
    CheckBox4,
    Label1,
    M1,
    M2,
    P1,
    P3,
    P4,
    P9,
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
