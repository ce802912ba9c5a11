#include "res/translation.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace res {

namespace {

constexpr char kDomain[] = "tessaro";

// ../share/locale from the folder of the running program.
std::string BesideTheProgram() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path dir = program.parent_path().parent_path() / "share" / "locale";
    return std::filesystem::is_directory(dir, error) ? dir.string() : std::string();
}

}  // namespace

void InitTranslations(const std::string& localeDir) {
    const char* messages = std::setlocale(LC_MESSAGES, "");
    // gettext ignores LANGUAGE under the C locale, which is what a system without LANG (a
    // container, a service) runs in; C.UTF-8 is C in all but that, so LANGUAGE=de works there too.
    const char* language = std::getenv("LANGUAGE");
    const bool plainC = messages == nullptr || std::strcmp(messages, "C") == 0 ||
                        std::strcmp(messages, "POSIX") == 0;
    if (plainC && language != nullptr && *language != '\0') {
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    }
    const std::string dir = localeDir.empty() ? BesideTheProgram() : localeDir;
    if (!dir.empty()) bindtextdomain(kDomain, dir.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* Translate(const char* literal) {
    // The empty text is the catalogue's header, never a translation.
    if (literal == nullptr || *literal == '\0') return literal;
    return dgettext(kDomain, literal);
}

std::string Translated(const std::string& text) {
    if (text.empty()) return text;
    return dgettext(kDomain, text.c_str());
}

}  // namespace res
