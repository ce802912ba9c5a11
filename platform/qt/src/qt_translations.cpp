/*
 * Loads the qtbase_ catalogue for the language that res::TranslationLanguage reports and installs
 * it in the application. The translator of an earlier call is taken out first, so a false result
 * leaves none from this function in place.
 */
#include "platform/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "res/translation.h"

namespace platform::qt {

bool InstallQtTranslations() {
    // One translator for the application's life, replaced when the language is asked again.
    static QTranslator* installed = nullptr;
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const std::string language = res::TranslationLanguage();
    if (language.empty()) return false;
    auto* translator = new QTranslator;
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(language),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    // Kept only once loading and installing have both succeeded, so the pointer never refers to
    // the deleted one.
    installed = translator;
    return true;
}

}  // namespace platform::qt
