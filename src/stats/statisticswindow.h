#pragma once
// The sales statistics window "汽车销售统计报表": a band of filter edits, the report
// grid of the current mode with its footer of totals, and the print options. It is
// made once and kept for the whole run, so its mode, filter texts, column layout
// and the landscape box last from one opening to the next.
#include "reportcontent.h"
#include "reportlookups.h"
#include "reports.h"

#include "data/query.h"

#include <QDate>
#include <QDialog>
#include <QSet>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableView;
class QTabWidget;

namespace data {
class Connection;
}

namespace stats {

class DatePickButton;
class LookupButton;
class ReportFooter;
class ReportModel;

class StatisticsWindow : public QDialog {
    Q_OBJECT
public:
    // Reports on the rows of `connection`; exports go to the program folder.
    StatisticsWindow(data::Connection& connection, const QString& programFolder, QWidget* parent = nullptr);
    ~StatisticsWindow() override;

    // --- operations ---------------------------------------------------------------
    // The mode decides the rows, the filters that apply, the columns and the totals.
    void setMode(ReportMode mode);
    ReportMode mode() const { return m_mode; }

    // Builds the mode's statement from the filter texts and runs it. A date that is
    // no date runs nothing: the report is emptied and the date edit marked (see
    // filterError()); an engine failure goes to the general error box. True when
    // the statement ran.
    bool runReport();
    // What keeps the report from running; empty when nothing does.
    QString filterError() const { return m_filterError; }

    // A launcher's opening: the mode, the report with the filters left from
    // before, then the window, modal. An engine failure keeps the window closed; a
    // date to correct opens it, marked.
    void openReport(ReportMode mode);

    // --- what the export and the printed report read -------------------------------
    // The report's rows (every column of cust_sp); Inactive when nothing ran.
    const data::Query& result() const { return m_result; }
    // The shown columns in the grid's current order, with their current widths.
    QVector<ReportColumn> shownColumns() const;
    // The totals of the last run, over every row of the result.
    const ReportTotals& totals() const { return m_totals; }
    // The text of a cell as the grid shows it (also the computed days in stock).
    QString cellText(int row, const QString& field) const;
    // The report as shown, for the workbook and the printed pages.
    ReportContent content() const;

    // 导出Excel: runs the report, writes the workbook under 导出 and opens it in the
    // desktop's spreadsheet program. 打印报表&P: the print preview. 导出PDF: the same
    // pages into a PDF file the user chooses.
    void exportWorkbook();
    void printReport();
    void exportPdf();
    // Starts the spreadsheet program on a workbook; tests replace it.
    void setSpreadsheetOpener(std::function<bool(const QString& file)> open) { m_openSpreadsheet = std::move(open); }
    bool landscape() const;
    ReportFilters filters() const;
    QDate today() const { return m_today(); }

    // For tests: the date the days in stock are counted to.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // --- widgets, for tests ------------------------------------------------------
    QLineEdit* fromEdit() const { return m_fromEdit; }
    QLineEdit* toEdit() const { return m_toEdit; }
    QLineEdit* brandEdit() const { return m_brandEdit; }
    QLineEdit* carNameEdit() const { return m_carNameEdit; }
    QLineEdit* brokerEdit() const { return m_brokerEdit; }
    QLineEdit* salespersonEdit() const { return m_salespersonEdit; }
    QComboBox* statusCombo() const { return m_statusCombo; }
    DatePickButton* fromPicker() const { return m_fromPicker; }
    DatePickButton* toPicker() const { return m_toPicker; }
    LookupButton* brandLookup() const { return m_brandLookup; }
    LookupButton* carNameLookup() const { return m_carNameLookup; }
    LookupButton* brokerLookup() const { return m_brokerLookup; }
    LookupButton* salespersonLookup() const { return m_salespersonLookup; }
    QPushButton* runButton() const { return m_runButton; }
    QPushButton* printButton() const { return m_printButton; }
    QPushButton* exportButton() const { return m_exportButton; }
    QPushButton* pdfButton() const { return m_pdfButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QTableView* grid() const { return m_grid; }
    ReportModel* model() const { return m_model; }
    ReportFooter* footer() const { return m_footer; }
    QWidget* printPanel() const { return m_printPanel; }
    QCheckBox* landscapeBox() const { return m_landscapeBox; }

protected:
    bool event(QEvent* e) override;

private:
    void buildUi();
    QWidget* buildFilterBand();
    LookupButton* makeLookup(const QString& name, Lookup lookup, QLineEdit* edit);
    void applyFilters();
    void applyModeLayout();
    void markDateError(const ReportStatement& statement);
    void showTotals(); // sums the result, then fills the footer
    void fillFooter(); // the sums of the last run under the shown columns
    void fitColumns(); // shown columns as wide as their content, up to a limit
    void presetPickers();

    QString m_programFolder;
    data::Query m_result;
    ReportLookups m_lookups;
    ReportMode m_mode = ReportMode::SalesDetail;
    ReportMode m_shownMode = ReportMode::SalesDetail; // the mode the grid and footer were laid out for
    ReportTotals m_totals;
    QString m_filterError;
    std::function<QDate()> m_today;
    QSet<int> m_userSized; // columns the user has resized: no longer fitted
    bool m_fitting = false;

    QLineEdit* m_fromEdit = nullptr;
    QLineEdit* m_toEdit = nullptr;
    QLineEdit* m_brandEdit = nullptr;
    QLineEdit* m_carNameEdit = nullptr;
    QLineEdit* m_brokerEdit = nullptr;
    QLineEdit* m_salespersonEdit = nullptr;
    QComboBox* m_statusCombo = nullptr;
    DatePickButton* m_fromPicker = nullptr;
    DatePickButton* m_toPicker = nullptr;
    LookupButton* m_brandLookup = nullptr;
    LookupButton* m_carNameLookup = nullptr;
    LookupButton* m_brokerLookup = nullptr;
    LookupButton* m_salespersonLookup = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_pdfButton = nullptr;
    std::function<bool(const QString&)> m_openSpreadsheet;
    QPushButton* m_closeButton = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_modeLabel = nullptr;
    QWidget* m_printPanel = nullptr;
    QCheckBox* m_landscapeBox = nullptr;
    QTableView* m_grid = nullptr;
    ReportModel* m_model = nullptr;
    ReportFooter* m_footer = nullptr;
    QStatusBar* m_status = nullptr;
    QLabel* m_rowCountLabel = nullptr;
};

} // namespace stats
