#include "desktop/Translations.h"

#include "support/Log.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace desktop {
namespace {

const support::Logger logger{"fr.dizirizadev.desktop.Translations"};

} // namespace

bool installQtTranslations(QObject& owner, const QString& folder) {
    auto* translator = new QTranslator(&owner);
    // French whatever the system's language: every text of the agent is.
    if (translator->load(QLocale(QLocale::French, QLocale::France), "qt", "_", folder) &&
        QCoreApplication::installTranslator(translator))
        return true;
    logger.info("Qt's French translations are not in {}: its own texts stay in English", folder.toStdString());
    delete translator;
    return false;
}

} // namespace desktop
