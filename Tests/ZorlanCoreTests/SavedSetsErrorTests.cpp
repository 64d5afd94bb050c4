/*
 * Checks the sentence errorDescription gives for an error, and that errors compare and hash as
 * plain values. The Russian sentence itself is the key into StringTable; without an entry it comes
 * back unchanged. StringTable is shared by the whole process, so the tests that depend on it set
 * its contents first.
 */
#include "ZorlanCore/SavedSetsError.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {
namespace {

TEST(SavedSetsErrorTest, EachCaseShowsItsSentenceWhenNothingIsTranslated) {
    // Entries installed earlier in the same process could replace the sentences below.
    StringTable::clear();
    const struct {
        SavedSetsError error;
        const char* text;
    } cases[] = {
        {SavedSetsError::invalidName, "Введите имя папки от 1 до 60 символов. Имя «Все» уже используется."},
        {SavedSetsError::duplicateName, "Папка с таким именем уже есть."},
        {SavedSetsError::invalidFile, "Добавьте папку или сохранённый файл поддерживаемого типа."},
        {SavedSetsError::missingFolder, "Эта папка уже удалена."},
        {SavedSetsError::corrupt, "Не удалось прочитать сохранённые папки. Исходные данные сохранены."},
        {SavedSetsError::newerSchema, "Папки созданы более новой версией Zorlan. Обновите приложение."},
        {SavedSetsError::readOnly, "Папки временно доступны только для чтения. Исходные данные сохранены."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.error));
        EXPECT_EQ(errorDescription(c.error), c.text);
    }
}

TEST(SavedSetsErrorTest, TheSentenceGoesThroughTheStringTable) {
    StringTable::install({{"Эта папка уже удалена.", "This folder was already deleted."}});
    EXPECT_EQ(errorDescription(SavedSetsError::missingFolder), "This folder was already deleted.");
    // EXPECT lets the test go on after a failure, so the table is emptied either way and later
    // tests see untranslated text.
    StringTable::clear();
}

TEST(SavedSetsErrorTest, CasesCompareAndHashByCase) {
    const std::hash<SavedSetsError> hash;
    EXPECT_EQ(SavedSetsError::corrupt, SavedSetsError::corrupt);
    // Equal values must hash alike; different values may collide, so unequal hashes are not
    // demanded.
    EXPECT_EQ(hash(SavedSetsError::corrupt), hash(SavedSetsError::corrupt));
    EXPECT_NE(SavedSetsError::corrupt, SavedSetsError::newerSchema);
}

}  // namespace
}  // namespace zorlan
