#pragma once

#include <QLibraryInfo>
#include <QObject>

namespace desktop {

/// Has Qt's own texts (context menus, standard buttons, its dialogs) speak French, like the rest of the agent, from
/// the catalogues in `folder`. Their lifetime is that of `owner`. Without them Qt stays in English: false, and no
/// failure.
bool installQtTranslations(QObject& owner, const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

} // namespace desktop
