#include "agent/diagnosis/DiagnostiquePanel.h"

#include "support/Log.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.diagnosis.DiagnostiquePanel"};

/// Its size is only preferred: on a small screen it gives way, so that the window's button stays within reach.
class DetailText : public QPlainTextEdit {
public:
    explicit DetailText(const std::string& text) : QPlainTextEdit(QString::fromStdString(text)) {
        setReadOnly(true);
        setLineWrapMode(NoWrap);
        setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }

    QSize sizeHint() const override { return {850, 549}; }
};

QTableWidget* createTableReport(const OrxScanReport& report) {
    const std::pair<const char*, const char*> rows[] = {
        {"Connexion internet", report.internetOk ? "OK" : "KO"},
        {"Composant CPS", report.cps.isOk() ? "OK" : "KO ou absent"},
        {"Composant Vitale", report.vitale.isOk() ? "OK" : "KO ou absent"},
    };
    auto* table = new QTableWidget(0, 2);
    table->setHorizontalHeaderLabels({"Description", "Statut"});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false);
    table->setFixedHeight(168);
    for (const auto& [description, status] : rows) {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(description));
        table->setItem(row, 1, new QTableWidgetItem(status));
    }
    return table;
}

} // namespace

DiagnostiquePanel::DiagnostiquePanel(const std::string& reportAsString, const OrxScanReport& scanReport) {
    logger.debug("DiagnostiquePanel({})", reportAsString);

    auto* separator = new QFrame;
    separator->setFrameStyle(static_cast<int>(QFrame::HLine) | QFrame::Sunken);
    separator->setFixedHeight(10);
    auto* detailLabel = new QLabel("Détail :");
    detailLabel->setIndent(11);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->addWidget(createTableReport(scanReport));
    layout->addWidget(separator);
    layout->addWidget(detailLabel);
    layout->addWidget(new DetailText(reportAsString));
}

} // namespace agent
