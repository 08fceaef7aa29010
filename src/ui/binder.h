#pragma once
// Binds input widgets to columns of a Query's current row: the widget shows the
// value (refilled when the row moves or is read back) and a user's edit becomes a
// pending change of the row. Loading a value never counts as the user's edit.
#include "data/query.h"
#include "data/values.h"

#include <QObject>
#include <QPointer>
#include <QVector>

class QWidget;
class QLineEdit;
class QPlainTextEdit;
class QComboBox;
class QCheckBox;

namespace ui {

// Text typed or pasted into a field as it is kept: control characters and the
// bidirectional embedding, override and isolate marks (which make a name display
// as another) dropped. A multi-line field keeps its line breaks and tabs.
QString typedText(const QString& text, bool multiLine);

class Binder : public QObject {
    Q_OBJECT
public:
    using Format = data::TextFormat;

    explicit Binder(data::Query* query, QObject* parent = nullptr);

    void bind(QLineEdit* w, const QString& column, Format f = Format::Plain);
    void bind(QPlainTextEdit* w, const QString& column);
    void bind(QComboBox* w, const QString& column); // editable combo: its text
    // Tri-state box: Null shows as partially checked. A click stores True/False.
    void bind(QCheckBox* w, const QString& column);

    data::Query* query() const { return m_query; }
    // Refill every bound widget from the current row.
    void refresh();
    bool isLoading() const { return m_loading; }

signals:
    // A bound widget was changed by the user (after the value reached the query).
    void edited(const QString& column);
    // A bound widget was refilled from the query (a move, a read-back or a reset).
    void loaded();

private:
    struct Link {
        QPointer<QWidget> widget;
        QString column;
        Format format;
    };
    void load(const Link& l);
    void store(const Link& l, const QVariant& v);
    QString textOf(const Link& l) const;

    QPointer<data::Query> m_query;
    QVector<Link> m_links;
    bool m_loading = false;
    QString m_storing; // column being written by its own widget
};

} // namespace ui
