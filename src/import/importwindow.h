#pragma once
// The window "导入车辆": a dealer's sheet chosen, its columns set to the program's
// fields (or 不导入), the first rows previewed as they will be stored with every
// unreadable cell marked, then the import and its summary.
#include "carimport.h"
#include "rowconverter.h"
#include "sheetreader.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QComboBox;

namespace data {
class AppData;
}

namespace sheetimport {

class PreviewModel;

class ImportWindow : public QWidget {
    Q_OBJECT
public:
    explicit ImportWindow(data::AppData& data, QWidget* parent = nullptr);
    ~ImportWindow() override;

    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // The program that converts .xlsx and .ods (found on PATH unless a test sets it).
    void setSpreadsheetProgram(const QString& program) { m_spreadsheetProgram = program; }

    // Reads the sheet, sets each column by the remembered choice or the title
    // table, and shows the preview. False (and told) when it cannot be read.
    bool loadFile(const QString& path);
    // Sets a column to a field (empty: 不导入); the preview follows.
    void setFieldOfColumn(int column, const QString& field);
    QStringList fieldOfColumn() const;
    // Imports after the safety copy; the summary is told. True when stored.
    bool runImport();

    QLineEdit* fileEdit() const { return m_fileEdit; }
    QTableWidget* mappingTable() const { return m_mappingTable; }
    QTableView* previewView() const { return m_previewView; }
    PreviewModel* previewModel() const { return m_previewModel; }
    QLabel* countsLabel() const { return m_countsLabel; }
    QPushButton* importButton() const { return m_importButton; }

signals:
    // Cars (and perhaps brands) were stored: the lists read them again.
    void imported();

private:
    void chooseFile();
    void buildMapping();
    void refreshPreview();
    QComboBox* comboAt(int column) const;

    data::AppData& m_data;
    QLineEdit* m_fileEdit;
    QPushButton* m_chooseButton;
    QTableWidget* m_mappingTable;
    QTableView* m_previewView;
    PreviewModel* m_previewModel;
    QLabel* m_countsLabel;
    QPushButton* m_importButton;
    QPushButton* m_closeButton;

    QString m_path;
    Sheet m_sheet;
    std::unique_ptr<RowConverter> m_converter;
    Preview m_preview;
    std::optional<QString> m_spreadsheetProgram;
    std::function<QDateTime()> m_now;
};

} // namespace sheetimport
