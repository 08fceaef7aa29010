#include "restorewindow.h"

#include "backup.h"
#include "copyprogressbar.h"

#include "data/appdata.h"
#include "data/connection.h"
#include "ui/dialogs.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

RestoreWindow::RestoreWindow(data::AppData& app, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_app(app)
    , m_now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"restoreWindow"_s);
    setWindowTitle(u"数据恢复"_s);
    buildUi();
    connect(m_chooseButton, &QToolButton::clicked, this, &RestoreWindow::chooseFile);
    connect(m_restoreButton, &QPushButton::clicked, this, &RestoreWindow::restore);
    connect(m_closeButton, &QPushButton::clicked, this, &RestoreWindow::closeWindow);
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, m_restoreButton, &QPushButton::click);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, m_closeButton, &QPushButton::click);
}

void RestoreWindow::buildUi()
{
    QFont f(u"宋体"_s);
    f.setFamilies({ u"宋体"_s, u"WenQuanYi Zen Hei"_s });
    f.setPixelSize(15);
    setFont(f);
    setFixedSize(364, 240);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);

    m_lastTimeLabel = new QLabel(panel);
    m_lastTimeLabel->setObjectName(u"lastTimeLabel"_s);
    m_fileEdit = new QLineEdit(panel);
    m_fileEdit->setObjectName(u"fileEdit"_s);
    m_fileEdit->setReadOnly(true);
    m_fileEdit->setFixedWidth(305);
    m_chooseButton = new QToolButton(panel);
    m_chooseButton->setObjectName(u"chooseButton"_s);
    m_chooseButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    m_chooseButton->setToolTip(u"选择备份文件"_s);
    m_chooseButton->setAutoRaise(true);
    m_chooseButton->setCursor(Qt::PointingHandCursor);
    const auto button = [panel](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, panel);
        b->setObjectName(name);
        b->setFixedSize(90, 27);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        return b;
    };
    m_restoreButton = button(u"恢复 F2"_s, u"restoreButton"_s);
    m_closeButton = button(u"关闭 Esc"_s, u"closeButton"_s);
    m_progressBar = new QProgressBar(panel);
    m_progressBar->setObjectName(u"progressBar"_s);
    m_progressBar->setFixedWidth(352);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 12, 6, 4);
    grid->setVerticalSpacing(10);
    grid->addWidget(new QLabel(u"上次备份时间："_s, panel), 0, 0);
    grid->addWidget(m_lastTimeLabel, 0, 1);
    grid->addWidget(new QLabel(u"数据保存路径："_s, panel), 1, 0, 1, 2);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(2);
    fileRow->addWidget(m_fileEdit);
    fileRow->addWidget(m_chooseButton);
    fileRow->addStretch(1);
    grid->addLayout(fileRow, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_restoreButton);
    buttons->addSpacing(30);
    buttons->addWidget(m_closeButton);
    buttons->addStretch(1);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->addWidget(m_progressBar, 4, 0, 1, 2, Qt::AlignHCenter);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(u"statusBar"_s);
    m_statusBar->setSizeGripEnabled(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(panel, 1);
    outer->addWidget(m_statusBar);
}

void RestoreWindow::showEvent(QShowEvent* e)
{
    refill();
    QWidget::showEvent(e);
}

// A file chosen earlier stays when the record has nothing to offer.
void RestoreWindow::refill()
{
    if (const auto last = m_app.backupRecord().last()) {
        if (!last->time.isEmpty())
            m_lastTimeLabel->setText(backupTimeText(last->time));
        if (!last->folder.isEmpty())
            m_fileEdit->setText(QDir::toNativeSeparators(
                QDir(QDir::fromNativeSeparators(last->folder)).filePath(data::Connection::fileName())));
    }
}

void RestoreWindow::chooseFile()
{
    const QString current = QDir::fromNativeSeparators(m_fileEdit->text());
    const QString start = current.isEmpty() ? m_app.programFolder() : QFileInfo(current).absolutePath();
    const QString chosen = ui::dialogs().getOpenFileName(this, QString(), start);
    m_fileEdit->setText(QDir::toNativeSeparators(chosen));
}

bool RestoreWindow::restore()
{
    if (isCopying())
        return false;
    const QString source = QDir::fromNativeSeparators(m_fileEdit->text());
    if (source.isEmpty()) {
        ui::warn(this, u"提示信息"_s, u"数据保存路径不能为空!"_s);
        return false;
    }
    if (!ui::dialogs().ask(this, u"提示信息"_s, u"您是否确定恢复备份资料吗?"_s, ui::Icon::Warning))
        return false;
    // What is being typed elsewhere is stored first, or dropped only when the user says so.
    QString error;
    if (!m_app.storePendingEdits(&error)) {
        ui::showError(this, error);
        if (!ui::dialogs().ask(this, u"信息"_s, u"有修改没有保存成功。仍然要恢复吗？（这些修改将会丢失）"_s))
            return false;
        m_app.cancelPendingEdits();
    }

    for (QWidget* w : std::initializer_list<QWidget*> { m_restoreButton, m_closeButton, m_chooseButton })
        w->setEnabled(false);
    CopyProgressBar progress(m_progressBar, m_statusBar);
    QString keptAt;
    const bool ok = restoreDatabase(m_app, source, m_now(), &error, &keptAt, &progress);
    for (QWidget* w : std::initializer_list<QWidget*> { m_restoreButton, m_closeButton, m_chooseButton })
        w->setEnabled(true);
    if (!ok) {
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(0);
        m_statusBar->clearMessage();
        ui::showError(this, error);
        return false;
    }
    progress.finish();
    ui::dialogs().message(this, u"信息"_s, u"数据恢复完毕!"_s, ui::Icon::None);
    emit restored(keptAt);
    return true;
}

void RestoreWindow::closeWindow()
{
    if (!isCopying())
        hide();
}

void RestoreWindow::closeEvent(QCloseEvent* e)
{
    if (isCopying())
        e->ignore();
    else
        QWidget::closeEvent(e);
}

} // namespace admin
