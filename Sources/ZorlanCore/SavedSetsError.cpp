/*
 * Gives each saved-sets failure two texts: a fixed case name, and a sentence for the user that
 * goes through the string table. Neither switch has a default, so a compiler that checks enum
 * switches can point out a new case left without text.
 */
#include "ZorlanCore/SavedSetsError.hpp"

#include <ostream>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

std::string_view toString(SavedSetsError error) {
    switch (error) {
        case SavedSetsError::invalidName:
            return "invalidName";
        case SavedSetsError::duplicateName:
            return "duplicateName";
        case SavedSetsError::invalidFile:
            return "invalidFile";
        case SavedSetsError::missingFolder:
            return "missingFolder";
        case SavedSetsError::corrupt:
            return "corrupt";
        case SavedSetsError::newerSchema:
            return "newerSchema";
        case SavedSetsError::readOnly:
            return "readOnly";
    }
    // Only a value outside the enumeration gets here; `errorDescription` falls back to the same
    // case.
    return "corrupt";
}

std::string errorDescription(SavedSetsError error) {
    switch (error) {
        case SavedSetsError::invalidName:
            // The limits 1 and 60 and the reserved name are written out as text, so this sentence
            // does not follow a change to the name rules.
            return L("Введите имя папки от 1 до 60 символов. Имя «Все» уже используется.");
        case SavedSetsError::duplicateName:
            return L("Папка с таким именем уже есть.");
        case SavedSetsError::invalidFile:
            return L("Добавьте папку или сохранённый файл поддерживаемого типа.");
        case SavedSetsError::missingFolder:
            return L("Эта папка уже удалена.");
        case SavedSetsError::corrupt:
            return L("Не удалось прочитать сохранённые папки. Исходные данные сохранены.");
        case SavedSetsError::newerSchema:
            return L("Папки созданы более новой версией Zorlan. Обновите приложение.");
        case SavedSetsError::readOnly:
            return L("Папки временно доступны только для чтения. Исходные данные сохранены.");
    }
    return L("Не удалось прочитать сохранённые папки. Исходные данные сохранены.");
}

// Streams the case name, so the output does not depend on the user's language.
std::ostream& operator<<(std::ostream& stream, SavedSetsError error) { return stream << toString(error); }

}  // namespace zorlan
