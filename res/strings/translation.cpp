#include "res/translation.h"

#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

extern "C" int _nl_msg_cat_cntr;  // glibc's count of catalogue changes (see InitTranslations)

namespace res {

namespace {

constexpr char kDomain[] = "tessaro";

// The locale whose LC_MESSAGES chooses the catalogue; nullptr before InitTranslations.
locale_t messagesLocale = nullptr;

// ../share/locale from the folder of the running program.
std::string BesideTheProgram() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path dir = program.parent_path().parent_path() / "share" / "locale";
    return std::filesystem::is_directory(dir, error) ? dir.string() : std::string();
}

// literal as the catalogue in use gives it, in this layer's messages locale.
const char* LookUp(const char* literal) {
    if (messagesLocale == nullptr) return dgettext(kDomain, literal);
    const locale_t previous = uselocale(messagesLocale);
    const char* text = dgettext(kDomain, literal);
    uselocale(previous);
    return text;
}

}  // namespace

void InitTranslations(const std::string& localeDir) {
    // The language of messages as setlocale(LC_MESSAGES, "") would take it, but in a locale of
    // this layer's own (uselocale around each lookup): the process's LC_MESSAGES stays as it
    // was, so the system's texts (strerror's in the command line's reports and JSON) do not
    // change with the language. gettext ignores LANGUAGE under the C locale, which is what a
    // system without LANG (a container, a service) runs in; C.UTF-8 is C in all but that, so
    // LANGUAGE=de works there too.
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    const char* language = std::getenv("LANGUAGE");
    const bool languageSet = language != nullptr && *language != '\0';
    if ((name.empty() || name == "C" || name == "POSIX") && languageSet) name = "C.UTF-8";
    locale_t messages = newlocale(LC_MESSAGES_MASK, name.empty() ? "C" : name.c_str(), nullptr);
    if (messages == nullptr && languageSet) {
        messages = newlocale(LC_MESSAGES_MASK, "C.UTF-8", nullptr);
    }
    if (messages != nullptr) {
        if (messagesLocale != nullptr) freelocale(messagesLocale);
        messagesLocale = messages;
    }
    const std::string dir = localeDir.empty() ? BesideTheProgram() : localeDir;
    if (!dir.empty()) bindtextdomain(kDomain, dir.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    // gettext keeps the translations it has looked up; a language taken again (another
    // LANGUAGE) must not be answered from them. This counter is how its manual says to tell it.
    ++_nl_msg_cat_cntr;
}

const char* Translate(const char* literal) {
    // The empty text is the catalogue's header, never a translation.
    if (literal == nullptr || *literal == '\0') return literal;
    return LookUp(literal);
}

std::string Translated(const std::string& text) {
    if (text.empty()) return text;
    return Translate(text.c_str());
}

const char* TranslatePlural(const char* singular, const char* plural, unsigned long n) {
    if (messagesLocale == nullptr) return dngettext(kDomain, singular, plural, n);
    const locale_t previous = uselocale(messagesLocale);
    const char* text = dngettext(kDomain, singular, plural, n);
    uselocale(previous);
    return text;
}

std::string Format(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string text;
    std::size_t next = 0;  // the argument the next plain "%s" takes
    for (std::size_t i = 0; i < format.size(); ++i) {
        const std::string_view rest = format.substr(i + 1);
        if (format[i] != '%') {
            text += format[i];
        } else if (rest.starts_with('%')) {
            text += '%';
            ++i;
        } else if (rest.starts_with('s') && next < args.size()) {
            text += args.begin()[next++];
            ++i;
        } else if (rest.size() >= 3 && rest[0] >= '1' && rest[0] <= '9' && rest[1] == '$' &&
                   rest[2] == 's' && static_cast<std::size_t>(rest[0] - '1') < args.size()) {
            // "%N$s", N from 1 to 9: the texts have fewer placeholders than that.
            text += args.begin()[rest[0] - '1'];
            i += 3;
        } else {
            text += format[i];
        }
    }
    return text;
}

std::string TranslationLanguage() {
    // The empty text's translation is the catalogue's header: "Language: de\n" among its lines.
    const std::string_view header = LookUp("");
    constexpr std::string_view kField = "Language: ";
    for (std::size_t at = 0; at < header.size();) {
        const std::size_t end = std::min(header.find('\n', at), header.size());
        const std::string_view line = header.substr(at, end - at);
        if (line.starts_with(kField)) return std::string(line.substr(kField.size()));
        at = end + 1;
    }
    return {};
}

}  // namespace res
