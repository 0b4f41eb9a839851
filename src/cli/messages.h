#pragma once
// What ondrilo-index says, in Slovenian and in English.

#include <string>

namespace ondrilo::cli {

enum class Language { Slovenian, English };

// LC_ALL, LC_MESSAGES or LANG, the first one set: beginning with "sl" is
// Slovenian, anything else English.
Language languageOfLocale();

enum class Message {
    Help,             // %1: the program's name
    TryHelp,          // %1: the program's name
    NoSuchDirectory,  // %1: the directory
    NotADirectory,    // %1: the path
    BadLanguage,      // %1: the value given
    TooManyOperands,  // %1: the first extra operand
    FindingDirectories,
    Progress,  // %1 directories done, %2 queued, %3 links, %4 seconds
};

std::string message(Message id, Language language, const std::string& first = {}, const std::string& second = {},
                    const std::string& third = {}, const std::string& fourth = {});

}  // namespace ondrilo::cli
