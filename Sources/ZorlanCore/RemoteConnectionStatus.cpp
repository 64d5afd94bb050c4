/*
 * Turns the link states and relay failures into text. `toString` gives fixed names that do not
 * depend on the language, while `title` and `detailText` pass their Russian source strings through
 * `L` for display. The functions share no state and can be called in any order.
 */
#include "ZorlanCore/RemoteConnectionStatus.hpp"

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

// The switch has no `default`, so a compiler that warns about unhandled enumerators points here
// when a state is added.
std::string_view toString(RemoteConnectionStatus status) {
    switch (status) {
        case RemoteConnectionStatus::waiting:
            return "waiting";
        case RemoteConnectionStatus::connecting:
            return "connecting";
        case RemoteConnectionStatus::online:
            return "online";
        case RemoteConnectionStatus::offline:
            return "offline";
        case RemoteConnectionStatus::serverUnavailable:
            return "serverUnavailable";
        case RemoteConnectionStatus::catalogLimited:
            return "catalogLimited";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "waiting";
}

std::string title(RemoteConnectionStatus status) {
    switch (status) {
        case RemoteConnectionStatus::waiting:
            return L("Ожидание аккаунта");
        case RemoteConnectionStatus::connecting:
            return L("Подключение…");
        case RemoteConnectionStatus::online:
            return L("Подключено");
        case RemoteConnectionStatus::offline:
            return L("Нет связи с сервером");
        case RemoteConnectionStatus::serverUnavailable:
            return L("Сервер нужно обновить");
        case RemoteConnectionStatus::catalogLimited:
            return L("Каталог слишком большой");
    }
    // Such a value gets an empty title here, not the title of `waiting`.
    return {};
}

std::string detailText(RemoteConnectionStatus status) {
    switch (status) {
        case RemoteConnectionStatus::waiting:
            return L("Подключение начнётся после проверки аккаунта Zorlan.");
        case RemoteConnectionStatus::connecting:
            return L("Готовим панели для приложения на iPhone и iPad.");
        case RemoteConnectionStatus::online:
            return L("Откройте Zorlan на iPhone или iPad и войдите в тот же аккаунт.");
        case RemoteConnectionStatus::offline:
            return L("Локальная работа продолжается. Подключение восстановится автоматически.");
        case RemoteConnectionStatus::serverUnavailable:
            return L(
                "На сайте Zorlan ещё не включена мобильная интеграция. После обновления сайта подключение "
                "повторится автоматически.");
        case RemoteConnectionStatus::catalogLimited:
            // The three limits are written into the sentence itself, so changing a catalogue limit
            // means changing this text too.
            return L("Доступно до 16 панелей, 256 папок и 1024 карточек в панели. Каталог не отправлен частично.");
    }
    return {};
}

std::string_view toString(RemoteRelayFailure failure) {
    switch (failure) {
        case RemoteRelayFailure::serverUnavailable:
            return "serverUnavailable";
        case RemoteRelayFailure::accessUnavailable:
            return "accessUnavailable";
    }
    // Unlike a status, a failure outside the enumerators falls back to its first enumerator's
    // name, `serverUnavailable`.
    return "serverUnavailable";
}

}  // namespace zorlan
