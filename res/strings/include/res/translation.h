// The translation layer of both programs: GNU gettext's catalogue "tessaro". The texts of the
// string table, of the dialog templates and of the programs' --help are the source language
// (English); share/locale/LANG/LC_MESSAGES/tessaro.mo holds each translation.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace res {

// Takes the language of messages from the system (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG) and
// finds the catalogues in localeDir, or when it is empty in share/locale beside the program's
// folder (../share/locale from bin/; the build tree is laid out the same). The process's locale
// is left as it is: numbers in the machine output and the system's own texts (strerror) do not
// change with it. Call first in main; a later call takes the language anew.
void InitTranslations(const std::string& localeDir = {});

// text in the user's language; text itself when the catalogue has no translation of it (or
// before InitTranslations). literal must outlive the program, as a string literal does.
const char* Translate(const char* literal);
// The same for a text made at run time.
std::string Translated(const std::string& text);

// The text that counts n, in the user's language: in English singular when n is 1, else
// plural; in a catalogue's language the form its plural rule gives for n. Both literals must
// outlive the program.
const char* TranslatePlural(const char* singular, const char* plural, unsigned long n);

// Marks literal for the catalogue without translating it: for a text that is kept in the source
// language and translated where it is shown (Translated).
constexpr const char* ToTranslate(const char* literal) {
    return literal;
}

// format, a translated text, with each "%s" replaced by the next of args, in order, or "%N$s"
// by the Nth (so that a translation may put them in another order), and "%%" by "%". Nothing is
// cut, and what args hold is not read as a format.
std::string Format(std::string_view format, std::initializer_list<std::string_view> args);

// The language of the catalogue in use, as its header names it ("de", "fr"); empty when the
// texts are the source language's, or the catalogue names none (the pseudo-translation). The
// window asks it for Qt's own texts (the buttons of message boxes), so that they speak the same.
std::string TranslationLanguage();

}  // namespace res
