#pragma once
// The data restore window "数据恢复": puts a backup copy back in place of the live
// database, after checking it and keeping the live data aside.
#include "copyprogressbar.h"

#include <QDateTime>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace data {
class AppData;
}

namespace admin {

class RestoreWindow : public QWidget {
    Q_OBJECT
public:
    explicit RestoreWindow(data::AppData& app, QWidget* parent = nullptr);

    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    void chooseFile(); // the file chooser; Cancel empties the box
    // 恢复 F2: asks, stores pending edits, then restores. True when the restored
    // data is in use (restored() has been sent).
    bool restore();
    // What the user reads after a restore, before signing in again: where the data
    // as it was before is kept.
    static QString restoredText(const QString& keptAt);

    QLabel* lastTimeLabel() const { return m_lastTimeLabel; }
    QLineEdit* fileEdit() const { return m_fileEdit; }
    QToolButton* chooseButton() const { return m_chooseButton; }
    QPushButton* restoreButton() const { return m_restoreButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QProgressBar* progressBar() const { return m_progressBar; }

signals:
    // The live database was replaced; `keptAt` holds the data as it was before.
    // Every window must now be brought onto the restored data.
    void restored(const QString& keptAt);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildUi();
    void refill();
    void closeWindow();

    data::AppData& m_app;
    std::function<QDateTime()> m_now;
    CopyWindowFrame m_frame;
    QLabel* m_lastTimeLabel = nullptr;
    QLineEdit* m_fileEdit = nullptr;
    QToolButton* m_chooseButton = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
};

} // namespace admin
