/*
 * Runs the import dialog. chooseFile leads to loadFile, which reads the sheet, then buildMapping
 * gives each sheet column a row with a combo, then refreshPreview runs. Each combo change rebuilds
 * the converter and the preview from fieldOfColumn, which reads the mapping rows in sheet-column
 * order. runImport stores pending edits, remembers the mapping, calls importCars and then disables
 * itself.
 */
#include "importwindow.h"

#include "data/appdata.h"
#include "fieldtable.h"
#include "mappingmemory.h"
#include "previewmodel.h"
#include "ui/dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sheetimport {

namespace {

// The text of the first combo entry. Its data is an empty string, which fieldOfColumn returns for
// a column that is not imported.
const QString kNotImported = u"不导入"_s;

} // namespace

ImportWindow::ImportWindow(data::AppData& data, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_data(data)
    , m_fileEdit(new QLineEdit(this))
    , m_chooseButton(new QPushButton(u"选择文件…"_s, this))
    , m_mappingTable(new QTableWidget(this))
    , m_previewView(new QTableView(this))
    , m_previewModel(new PreviewModel(this))
    , m_countsLabel(new QLabel(this))
    , m_importButton(new QPushButton(u"导入&I"_s, this))
    , m_closeButton(new QPushButton(u"关闭&X"_s, this))
    , m_now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"importWindow"_s);
    setWindowTitle(u"导入车辆"_s);
    resize(1000, 640);

    m_fileEdit->setObjectName(u"fileEdit"_s);
    m_fileEdit->setReadOnly(true);
    m_chooseButton->setObjectName(u"chooseButton"_s);
    m_mappingTable->setObjectName(u"mappingTable"_s);
    m_previewView->setObjectName(u"previewView"_s);
    m_countsLabel->setObjectName(u"countsLabel"_s);
    m_importButton->setObjectName(u"importButton"_s);
    m_closeButton->setObjectName(u"closeButton"_s);

    auto* fileLabel = new QLabel(u"表格文件(&F)："_s, this);
    fileLabel->setBuddy(m_fileEdit);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_fileEdit, 1);
    fileRow->addWidget(m_chooseButton);

    m_mappingTable->setColumnCount(3);
    m_mappingTable->setHorizontalHeaderLabels({ u"表格中的列"_s, u"第一行的内容"_s, u"导入到"_s });
    m_mappingTable->verticalHeader()->hide();
    m_mappingTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_mappingTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_mappingTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_mappingTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mappingTable->setAccessibleName(u"列的对应"_s);

    m_previewView->setModel(m_previewModel);
    m_previewView->setAccessibleName(u"预览"_s);
    m_previewView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewView->verticalHeader()->hide();
    m_previewView->horizontalHeader()->setDefaultSectionSize(90);

    auto* mappingBox = new QWidget(this);
    auto* mappingLayout = new QVBoxLayout(mappingBox);
    mappingLayout->setContentsMargins(0, 0, 0, 0);
    auto* mappingLabel = new QLabel(u"列的对应(&M)："_s, mappingBox);
    mappingLabel->setBuddy(m_mappingTable);
    mappingLayout->addWidget(mappingLabel);
    mappingLayout->addWidget(m_mappingTable);
    auto* previewBox = new QWidget(this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    auto* previewLabel = new QLabel(
        u"预览（前%1行，红色的格子不能读取，鼠标停在上面可看原因）(&P)："_s.arg(PreviewModel::kRows), previewBox);
    previewLabel->setBuddy(m_previewView);
    previewLayout->addWidget(previewLabel);
    previewLayout->addWidget(m_previewView);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(mappingBox);
    splitter->addWidget(previewBox);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 330, 670 });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_countsLabel, 1);
    buttons->addWidget(m_importButton);
    buttons->addWidget(m_closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // Import stays off until a sheet gives at least one Ready row.
    m_importButton->setEnabled(false);
    m_countsLabel->setText(u"请选择要导入的表格文件（.csv、.txt、.xls、.xlsx、.ods）。"_s);
    connect(m_chooseButton, &QPushButton::clicked, this, &ImportWindow::chooseFile);
    connect(m_importButton, &QPushButton::clicked, this, &ImportWindow::runImport);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
}

ImportWindow::~ImportWindow() = default;

void ImportWindow::chooseFile()
{
    // The dialog starts in the folder of the last loaded file, or at its own default before any
    // file.
    const QString file = ui::dialogs().getOpenFileName(this, u"选择要导入的表格"_s,
        m_path.isEmpty() ? QString() : QFileInfo(m_path).absolutePath(),
        u"表格文件 (*.csv *.txt *.xls *.xlsx *.ods);;所有文件 (*)"_s);
    if (!file.isEmpty())
        loadFile(file);
}

bool ImportWindow::loadFile(const QString& path)
{
    // A program set through setSpreadsheetProgram wins over ui::spreadsheetProgram().
    ReadResult read = readSheet(path, m_spreadsheetProgram.value_or(ui::spreadsheetProgram()));
    if (!read.ok) {
        ui::warn(this, u"导入车辆"_s, read.error);
        return false;
    }
    // A sheet without titles counts as empty, and the previously loaded sheet stays as it was.
    if (read.sheet.titles.isEmpty()) {
        ui::warn(this, u"导入车辆"_s, u"表格“%1”是空的。"_s.arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // The window's state is replaced only after a successful read.
    m_path = path;
    m_sheet = std::move(read.sheet);
    m_fileEdit->setText(QDir::toNativeSeparators(path));
    buildMapping();
    refreshPreview();
    return true;
}

void ImportWindow::buildMapping()
{
    const QStringList chosen = rememberedFields(m_sheet.titles);
    // Setting the count to 0 first removes every old item and combo before the new rows are made.
    m_mappingTable->setRowCount(0);
    m_mappingTable->setRowCount(static_cast<int>(m_sheet.titles.size()));
    for (int c = 0; c < m_sheet.titles.size(); ++c) {
        const QString title = m_sheet.titles[c];
        // An untitled column shows as "（第N列）", with N counted from 1.
        m_mappingTable->setItem(c, 0, new QTableWidgetItem(title.isEmpty() ? u"（第%1列）"_s.arg(c + 1) : title));
        QString sample;
        // The sample is the first non-blank value in this column. row.value(c) gives an empty
        // string for rows shorter than the titles.
        for (const QStringList& row : m_sheet.rows)
            if (!row.value(c).trimmed().isEmpty()) {
                sample = row.value(c);
                break;
            }
        m_mappingTable->setItem(c, 1, new QTableWidgetItem(sample));
        auto* combo = new QComboBox(m_mappingTable);
        combo->setAccessibleName(u"“%1”导入到"_s.arg(title));
        combo->addItem(kNotImported, QString());
        for (const Field& f : fields())
            combo->addItem(f.column, f.column);
        // A remembered or suggested field that is not in the combo falls back to index 0, 不导入.
        const int at = combo->findData(chosen.value(c));
        combo->setCurrentIndex(at < 0 ? 0 : at);
        // Connected after the initial choice, so building the table does not refresh the preview
        // once per column; loadFile refreshes once afterwards.
        connect(combo, &QComboBox::currentIndexChanged, this, &ImportWindow::refreshPreview);
        m_mappingTable->setCellWidget(c, 2, combo);
    }
}

QComboBox* ImportWindow::comboAt(int column) const
{
    return qobject_cast<QComboBox*>(m_mappingTable->cellWidget(column, 2));
}

QStringList ImportWindow::fieldOfColumn() const
{
    QStringList out;
    for (int c = 0; c < m_mappingTable->rowCount(); ++c)
        out << (comboAt(c) ? comboAt(c)->currentData().toString() : QString());
    return out;
}

void ImportWindow::setFieldOfColumn(int column, const QString& field)
{
    if (QComboBox* combo = comboAt(column)) {
        const int at = combo->findData(field);
        // An unknown field selects 不导入. The index change runs refreshPreview through the combo's
        // connection.
        combo->setCurrentIndex(at < 0 ? 0 : at);
    }
}

void ImportWindow::refreshPreview()
{
    // m_preview covers every row of the sheet; the model shows only its first kRows.
    m_converter = std::make_unique<RowConverter>(m_sheet.titles, fieldOfColumn());
    m_preview = convertAll(m_sheet, *m_converter);
    m_previewModel->show(m_sheet, *m_converter, m_preview);
    m_previewView->setColumnWidth(0, 50);
    m_previewView->setColumnWidth(1, 200);
    m_countsLabel->setText(u"将导入 %1 行，跳过 %2 行（空行），拒绝 %3 行。"_s.arg(m_preview.ready)
                               .arg(m_preview.empty)
                               .arg(m_preview.refused));
    m_importButton->setEnabled(m_preview.ready > 0);
}

bool ImportWindow::runImport()
{
    // Before any file is loaded m_converter is null.
    if (!m_converter || m_preview.ready == 0)
        return false;
    QString why;
    // Pending edits are stored first. If that fails, nothing is imported and the mapping is not
    // remembered.
    if (!m_data.storePendingEdits(&why)) {
        ui::showError(this, why);
        return false;
    }
    // The mapping is remembered before the import, so it is kept even when the import fails.
    rememberFields(m_sheet.titles, fieldOfColumn());
    const ImportSummary summary = importCars(
        m_data.connection(), m_sheet, *m_converter, m_preview, { m_path, m_data.programFolder(), m_now() });
    if (!summary.ok) {
        ui::showError(this, summary.text());
        return false;
    }
    // The same rows a second time would be the same cars twice.
    m_importButton->setEnabled(false);
    // A later combo change runs refreshPreview, which enables the button again while rows are
    // ready.
    m_countsLabel->setText(u"已导入 %1 辆车。"_s.arg(summary.imported));
    emit imported();
    ui::dialogs().message(this, u"导入车辆"_s, summary.text(), ui::Icon::Information);
    return true;
}

} // namespace sheetimport
