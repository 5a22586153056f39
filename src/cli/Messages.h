// The language of the command-line tool's messages and the one table that holds both.
#pragma once

#include <string>

namespace corvid::cli {

enum class MessageLanguage { English, Japanese };

// Japanese when the first set of LC_ALL, LC_MESSAGES and LANG starts with "ja",
// English otherwise (also when none is set). Null or empty values count as unset.
MessageLanguage LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The language chosen from this process's environment (read once).
MessageLanguage CurrentLanguage();

// A message in the current language. Each message is written at its call site in the
// language it was first given in (the recorder's texts in Japanese, the tool's own in
// English); the table gives its other language. A text the table does not know is
// returned as it is. Format strings keep their conversions in the same order.
const char* Tr(const char* text);
std::string Tr(const std::string& text);

// The same lookup for a given language (for tests of the table itself).
const char* TrIn(MessageLanguage language, const char* text);

// Every pair of the table, for checks that both sides agree on their conversions.
struct MessagePair {
    const char* ja;
    const char* en;
};
const MessagePair* MessageTable(size_t& count);

} // namespace corvid::cli
