/*
 * Holds the launcher of the running command in one global value and turns it into its event text.
 * Scope objects change the value and put it back, so they have to end in the reverse order of
 * their creation, as local variables do. There is no locking, so the scopes belong on one thread.
 */
#include "shell/mainform/CommandOrigin.h"

namespace {

TCommandOrigin g_origin = TCommandOrigin::Undefined;

}  // namespace

QString CommandOriginText(TCommandOrigin origin)
{
    switch (origin) {
    case TCommandOrigin::Undefined: break;
    case TCommandOrigin::MainMenu: return QStringLiteral("Главное меню");
    case TCommandOrigin::MainToolBar: return QStringLiteral("Тулбар");
    case TCommandOrigin::ToolPanel: return QStringLiteral("ПанельКистей");
    case TCommandOrigin::FunctionCatalogue: return QStringLiteral("Каталог функций");
    case TCommandOrigin::Wizard: return QStringLiteral("Создать изделие из фото");
    case TCommandOrigin::Explorer: return QStringLiteral("Проводник");
    case TCommandOrigin::DropFiles: return QStringLiteral("Перетаскивание мышью");
    case TCommandOrigin::StartPanel: return QStringLiteral("СтартоваяПанель");
    case TCommandOrigin::StartPanelPreview: return QStringLiteral("Недавние фото: Превью стартовой панели");
    case TCommandOrigin::RecentPhotos: return QStringLiteral("Недавние Фото");
    case TCommandOrigin::Navigator: return QStringLiteral("Навигатор");
    case TCommandOrigin::Search: return QStringLiteral("Поиск");
    case TCommandOrigin::SlideShow: return QStringLiteral("Слайд-шоу");
    }
    // Reached for Undefined and for a value outside the enumeration.
    return QStringLiteral("Неопределённое место вызова");
}

TCommandOrigin CurrentCommandOrigin() { return g_origin; }

TCommandOriginScope::TCommandOriginScope(TCommandOrigin origin, bool takeOver) : m_previous(g_origin)
{
    // With MainMenu set, an inner Explorer scope changes nothing, while FunctionCatalogue with
    // takeOver replaces it until that scope ends.
    if (g_origin == TCommandOrigin::Undefined || takeOver)
        g_origin = origin;
}

TCommandOriginScope::~TCommandOriginScope() { g_origin = m_previous; }
