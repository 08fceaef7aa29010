#pragma once
// The tab "经营概况": the business at a glance for a period (近12个月, 今年, 去年 or two
// dates): months, the stock by age with its oldest cars, the ten brands of most
// profit and the salespeople, each a chart with its table. 导出PDF writes the whole
// page. The figures are read when the page is shown and when the period changes,
// on a thread of their own through a second connection to the same data, so that
// the window stays live while a large stock is summed.
#include "overviewfigures.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QPagedPaintDevice;
class QPushButton;
class QTableView;

namespace data {
class Connection;
class Engine;
} // namespace data

namespace overview {

class ChartTable;

class OverviewPage : public QWidget {
    Q_OBJECT
public:
    OverviewPage(data::Connection& connection, const QString& programFolder, QWidget* parent = nullptr);
    ~OverviewPage() override;

    // Today's date (stock ages, the periods); tests and screenshots set their own.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }
    // Reads every section for the period in force and shows it when read; a
    // failure is told in the note line. A change of period reads the sections that
    // depend on it. A reading asked for while one is under way follows it, and only
    // the newest is shown.
    void refresh();
    void setPeriod(PeriodKind kind, const Period& custom = {});
    Period period() const;
    // The figures shown.
    const Figures& figures() const { return m_figures; }
    // Whether a reading is under way (its figures are not shown yet).
    bool isReading() const { return m_reading; }

    // The whole page as a PDF at `path` (through the safe writer). False with the
    // reason in Chinese.
    bool writePdf(const QString& path, QString* error);
    // 导出PDF: asks where (导出/ of the program folder by default), writes, tells.
    void exportPdf();

    ChartTable* monthsSection() const { return m_months; }
    ChartTable* stockSection() const { return m_stock; }
    ChartTable* brandsSection() const { return m_brands; }
    ChartTable* salespeopleSection() const { return m_salespeople; }
    QTableView* oldestTable() const { return m_oldest; }
    QComboBox* periodCombo() const { return m_periodCombo; }
    QDateEdit* fromEdit() const { return m_fromEdit; }
    QDateEdit* toEdit() const { return m_toEdit; }
    QPushButton* pdfButton() const { return m_pdfButton; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* noteLabel() const { return m_note; }
    QLabel* footnoteLabel() const { return m_footnote; }

signals:
    // A car of the oldest list was double-clicked (or Enter pressed on it).
    void carOpenRequested(qint64 id);
    // The figures of a reading are shown.
    void figuresShown();

private:
    // What one reading reads: the period's sections, and the stock when asked.
    struct Reading {
        Period period;
        QDate today;
        bool stock = true;
    };
    struct Outcome {
        Figures figures;
        bool opened = true; // false: no second connection (the figures hold why)
    };
    void read(Reading r);
    void readingDone();
    void present(Figures f, const Reading& r);

    void buildUi();
    void periodChosen();
    void showFigures(const Figures& f);
    void openOldest(int row);
    void paint(QPagedPaintDevice& device);

    data::Connection& m_connection;
    QString m_programFolder;
    std::function<QDate()> m_today;
    Figures m_figures;
    bool m_quiet = false; // the period's widgets are being set from code

    QThreadPool m_pool; // one thread: readings run one after another
    QFutureWatcher<Outcome>* m_watcher = nullptr;
    bool m_reading = false;
    Reading m_current; // under way
    std::optional<Reading> m_next; // asked for meanwhile

    QComboBox* m_periodCombo = nullptr;
    QDateEdit* m_fromEdit = nullptr;
    QDateEdit* m_toEdit = nullptr;
    QPushButton* m_pdfButton = nullptr;
    QLabel* m_busy = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_footnote = nullptr;
    ChartTable* m_months = nullptr;
    ChartTable* m_stock = nullptr;
    ChartTable* m_brands = nullptr;
    ChartTable* m_salespeople = nullptr;
    QTableView* m_oldest = nullptr;
};

} // namespace overview
