// Qt's own texts follow Tessaro's language: a message box's standard buttons in German and French
// as Qt's translators wrote them, and in English where Tessaro speaks English.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <string>

#include "platform/qt/qt_translations.h"
#include "res/translation.h"

namespace {

// The language of messages for one test, and back to the source language after it.
class Language {
public:
    explicit Language(const char* language) {
        setenv("LANGUAGE", language, 1);
        res::InitTranslations(TESSARO_LOCALE_DIR);
    }
    ~Language() {
        unsetenv("LANGUAGE");
        res::InitTranslations(TESSARO_LOCALE_DIR);
        platform::qt::InstallQtTranslations();
    }
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;
};

struct ButtonTexts {
    const char* language;
    const char* catalogue;  // what res::TranslationLanguage() gives
    bool installed;
    const char* yes;
    const char* no;
    const char* cancel;
};

class QtTranslations : public ::testing::TestWithParam<ButtonTexts> {};

TEST_P(QtTranslations, TheButtonsOfAMessageBoxSpeakTessarosLanguage) {
    const ButtonTexts& row = GetParam();
    Language language(row.language);
    EXPECT_EQ(res::TranslationLanguage(), row.catalogue);
    EXPECT_EQ(platform::qt::InstallQtTranslations(), row.installed);
    QMessageBox box(QMessageBox::Warning, "Tessaro", "?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), row.yes);
    EXPECT_EQ(box.button(QMessageBox::No)->text().toStdString(), row.no);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), row.cancel);
}

// Qt's own German and French words (qtbase_de, qtbase_fr); the pseudo-translation names no
// language, so Qt's texts stay English there.
INSTANTIATE_TEST_SUITE_P(Languages, QtTranslations,
                         ::testing::Values(ButtonTexts{"de", "de", true, "&Ja", "&Nein", "Abbrechen"},
                                           ButtonTexts{"fr", "fr", true, "&Oui", "&Non", "Annuler"},
                                           ButtonTexts{"en@pseudo", "", false, "&Yes", "&No",
                                                       "Cancel"}),
                         [](const ::testing::TestParamInfo<ButtonTexts>& row) {
                             std::string name = row.param.language;
                             return name.substr(0, name.find('@'));
                         });

}  // namespace
