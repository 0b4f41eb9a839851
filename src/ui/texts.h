#pragma once
// The interface's texts as the window shows them: the catalogue's texts of
// both languages as QString, and the help and about texts.

#include "core/sweep/page_builder.h"
#include "text/catalogue.h"

#include <QString>

#include <initializer_list>

namespace ondrilo::ui {

using text::Language;
using text::Text;

// The language flag's rule: exactly "0" is Slovenian, anything else English.
Language languageOf(const QString& languageFlag);

QString text(Text id, Language language);
// With the values in place of %1, %2, ...
QString text(Text id, Language language, std::initializer_list<QString> values);

// What a sweep left out, as the window's message tells it: a line for each
// kind with its count, the first ten paths and how many more, and where
// the bound held, the option that takes in every directory. Lines joined
// by one carriage return.
QString leftOutMessage(const core::LeftOut& leftOut, Language language);

// The help and about texts: lines joined by one carriage return.
QString helpText(Language language, const QString& programVersion);
QString aboutText(Language language, const QString& programVersion, const QString& homePage);

}  // namespace ondrilo::ui
