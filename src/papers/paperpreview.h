#pragma once
// The print preview of one paper: the A4 page as it will print, a line saying what
// is missing (to be filled by hand), and the buttons 打印, 导出PDF and 关闭.
#include "papers.h"

#include <QDialog>

class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

namespace papers {

class PaperPreview : public QDialog {
    Q_OBJECT
public:
    // `programFolder`: the PDF is proposed in its folder 导出.
    PaperPreview(Paper paper, PaperData data, const QString& programFolder, QWidget* parent = nullptr);
    ~PaperPreview() override;

    void print(); // 打印: the print dialog, then the page
    void exportPdf(); // 导出PDF: the file proposed as 导出/<paper>-<名称>-<yyyyMMdd>.pdf

    QLabel* missingLabel() const { return m_missing; }
    QPushButton* printButton() const { return m_printButton; }
    QPushButton* pdfButton() const { return m_pdfButton; }

private:
    Paper m_paper;
    PaperData m_data;
    QString m_programFolder;
    QPrinter* m_printer;
    QPrintPreviewWidget* m_view;
    QLabel* m_missing;
    QPushButton* m_printButton;
    QPushButton* m_pdfButton;
    QPushButton* m_closeButton;
};

// Reads the current car of `cars` and opens the paper's preview (modal).
void openPaper(Paper paper, const data::Query& cars, data::SettingsStore& settings, data::PhotoStore& photos,
    bool showCosts, const QString& programFolder, QWidget* parent);

} // namespace papers
