#include "ZorlanCore/RemoteConnectionStatus.hpp"

#include <gtest/gtest.h>

#include "ZorlanCore/RemoteWorkspaceModels.hpp"

namespace zorlan {
namespace {

TEST(RemoteConnectionStatusTest, TitlesAndDetailsWithoutATranslation) {
    const struct {
        RemoteConnectionStatus status;
        const char* title;
        const char* detail;
    } cases[] = {
        {RemoteConnectionStatus::waiting, "Ожидание аккаунта", "Подключение начнётся после проверки аккаунта Zorlan."},
        {RemoteConnectionStatus::connecting, "Подключение…", "Готовим панели для приложения на iPhone и iPad."},
        {RemoteConnectionStatus::online, "Подключено",
         "Откройте Zorlan на iPhone или iPad и войдите в тот же аккаунт."},
        {RemoteConnectionStatus::offline, "Нет связи с сервером",
         "Локальная работа продолжается. Подключение восстановится автоматически."},
        {RemoteConnectionStatus::serverUnavailable, "Сервер нужно обновить",
         "На сайте Zorlan ещё не включена мобильная интеграция. После обновления сайта подключение повторится "
         "автоматически."},
        {RemoteConnectionStatus::catalogLimited, "Каталог слишком большой",
         "Доступно до 16 панелей, 256 папок и 1024 карточек в панели. Каталог не отправлен частично."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.status));
        EXPECT_EQ(title(c.status), c.title);
        EXPECT_EQ(detailText(c.status), c.detail);
    }
}

TEST(RemoteConnectionStatusTest, TheCatalogLimitTextNamesTheEnforcedLimits) {
    const std::string text = detailText(RemoteConnectionStatus::catalogLimited);
    EXPECT_NE(text.find("до " + std::to_string(RemoteLimits::panelsPerDevice) + " панелей"), std::string::npos);
    EXPECT_NE(text.find(std::to_string(RemoteLimits::foldersPerPanel) + " папок"), std::string::npos);
    EXPECT_NE(text.find(std::to_string(RemoteLimits::cardsPerPanel) + " карточек"), std::string::npos);
}

}  // namespace
}  // namespace zorlan
