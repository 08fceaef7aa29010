/*
 * A modal preview of one paper, built from a PaperData that the dialog keeps for its whole life.
 * The preview widget paints through printPaper on the dialog's own printer, so what is seen is
 * what 打印 sends. 打印 sends it to the printer chosen in the print dialog. 导出PDF asks for a path and
 * hands the same paper and data to writePaperPdf. openPaper reads the current car and runs the
 * dialog modally, dropping it when it closes.
 */
#include "paperpreview.h"

#include "data/filesafety.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace papers {

PaperPreview::PaperPreview(Paper paper, PaperData data, const QString& programFolder, QWidget* parent)
    : QDialog(parent)
    , m_paper(paper)
    , m_data(std::move(data))
    , m_programFolder(programFolder)
    , m_printer(new QPrinter(QPrinter::HighResolution))
{
    setObjectName(u"paperPreview"_s);
    setWindowTitle(u"打印预览 - "_s + paperTitle(paper));
    m_printer->setDocName(paperTitle(paper));
    // The printer gets A4 portrait and the paper's margins before the preview widget is made on
    // it, so the preview shows the page the PDF export also uses.
    setUpDevice(*m_printer);

    m_view = new QPrintPreviewWidget(m_printer, this);
    // The preview asks for a repaint whenever it needs one, such as after a zoom, and each time
    // the whole paper is painted again from the stored data.
    connect(m_view, &QPrintPreviewWidget::paintRequested, this,
        [this](QPrinter* target) { printPaper(m_paper, m_data, target); });

    m_missing = new QLabel(this);
    m_missing->setObjectName(u"missingLabel"_s);
    m_missing->setWordWrap(true);
    m_missing->setStyleSheet(u"color: #b00000;"_s);
    const QStringList missing = missingData(paper, m_data);
    // The list comes from missingData, so it names the required fields that the page will leave
    // blank; the label stays hidden when there are none.
    m_missing->setText(missing.isEmpty() ? QString() : u"缺少以下内容，打印后请手工填写："_s + missing.join(u"、"_s));
    m_missing->setVisible(!missing.isEmpty());

    m_printButton = new QPushButton(u"打印"_s, this);
    m_pdfButton = new QPushButton(u"导出PDF"_s, this);
    m_closeButton = new QPushButton(u"关闭"_s, this);
    connect(m_printButton, &QPushButton::clicked, this, &PaperPreview::print);
    connect(m_pdfButton, &QPushButton::clicked, this, &PaperPreview::exportPdf);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_printButton);
    bar->addWidget(m_pdfButton);
    bar->addStretch(1);
    bar->addWidget(m_closeButton);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(m_missing);
    lay->addWidget(m_view, 1);
    resize(820, 960);
}

PaperPreview::~PaperPreview()
{
    delete m_view; // before the printer it paints on
    delete m_printer;
}

void PaperPreview::print()
{
    // The dialog works on the same printer the preview uses, so a printer or setting chosen here
    // stays for a later 打印 from the same dialog.
    QPrintDialog dialog(m_printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // printPaper is false when the painter cannot begin on the printer or fails to end.
    if (!printPaper(m_paper, m_data, m_printer))
        ui::showError(this, u"无法打印：打印机不能使用。"_s);
}

void PaperPreview::exportPdf()
{
    const QString path = ui::askPdfPath(this, m_programFolder, pdfFileName(m_paper, m_data));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!writePaperPdf(m_paper, m_data, path, &error)) {
        ui::showError(this, error);
        return;
    }
    ui::dialogs().message(
        this, u"信息"_s, u"已导出为 PDF：\n%1"_s.arg(QDir::toNativeSeparators(path)), ui::Icon::Information);
}

void openPaper(Paper paper, const data::Query& cars, data::SettingsStore& settings, data::PhotoStore& photos,
    bool showCosts, const QString& programFolder, QWidget* parent)
{
    // The car's data is read once, with today's date and with photos only for papers that show
    // them; the dialog then owns its copy.
    PaperPreview preview(paper,
        readPaperData(cars, settings, photos, showCosts, QDate::currentDate(), showsPhotos(paper)), programFolder,
        parent);
    preview.exec();
}

} // namespace papers
