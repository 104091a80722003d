#pragma once

#include "agent/diagnosis/OrxScanReport.h"

#include <QWidget>

namespace agent {

/// The content of the diagnosis window: a summary table above the whole report.
class DiagnostiquePanel : public QWidget {
public:
    DiagnostiquePanel(const std::string& reportAsString, const OrxScanReport& scanReport);
};

} // namespace agent
