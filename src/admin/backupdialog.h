#pragma once
// The data backup window "数据备份": the last backup, the folder the next one goes
// to (today's folder under 数据备份, or one the user picks), the copy with its
// progress, how many copies stay and the space they take, and the second place
// every copy goes to as well (settings of this computer).
#include "copyprogressbar.h"

#include <QDateTime>
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QToolButton;

namespace data {
class BackupRecordStore;
class Connection;
} // namespace data

namespace admin {

class BackupDialog : public QDialog {
    Q_OBJECT
public:
    // Copies the database of `connection` into folders under <programFolder>/数据备份
    // (or one the user picks) and records them in `record`.
    BackupDialog(data::Connection& connection, data::BackupRecordStore& record, const QString& programFolder,
        QWidget* parent = nullptr);

    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    void chooseFolder(); // the folder chooser "选择保存路径"; Cancel empties the box
    // The folder chooser of the second place; Cancel keeps the folder as it was.
    void chooseSecondFolder();
    // 备份 F2: copies the database into the folder of the box and records it. False
    // (the reason shown) when nothing was copied.
    bool backUp();

    QLabel* lastTimeLabel() const { return m_lastTimeLabel; }
    QPlainTextEdit* lastFolderBox() const { return m_lastFolderBox; }
    QLineEdit* folderEdit() const { return m_folderEdit; }
    QToolButton* chooseButton() const { return m_chooseButton; }
    QPushButton* backupButton() const { return m_backupButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QSpinBox* keepDaysBox() const { return m_keepDaysBox; }
    QSpinBox* keepMonthsBox() const { return m_keepMonthsBox; }
    QLineEdit* secondFolderEdit() const { return m_secondFolderEdit; }
    QToolButton* secondChooseButton() const { return m_secondChooseButton; }
    QLabel* keptLabel() const { return m_keptLabel; }

public slots:
    void reject() override; // not while a copy runs

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    void refill();
    void saveSettings();
    void showKept();

    data::Connection& m_connection;
    data::BackupRecordStore& m_record;
    QString m_programFolder;
    std::function<QDateTime()> m_now;
    CopyWindowFrame m_frame;
    QLabel* m_lastTimeLabel = nullptr;
    QPlainTextEdit* m_lastFolderBox = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    QToolButton* m_chooseButton = nullptr;
    QPushButton* m_backupButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QSpinBox* m_keepDaysBox = nullptr;
    QSpinBox* m_keepMonthsBox = nullptr;
    QLineEdit* m_secondFolderEdit = nullptr;
    QToolButton* m_secondChooseButton = nullptr;
    QLabel* m_keptLabel = nullptr;
};

} // namespace admin
