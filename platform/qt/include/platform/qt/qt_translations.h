// Qt's own texts (the standard buttons of message boxes, the file chooser's labels) in the
// language of Tessaro's catalogue, from the translations Qt ships (Debian's
// qt6-translations-l10n).
#pragma once

namespace platform::qt {

// Installs Qt's translation for res::TranslationLanguage() on the running application; false
// when the texts stay English (the source language, or Qt has no translation for it here).
bool InstallQtTranslations();

}  // namespace platform::qt
