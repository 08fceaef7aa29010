/*
 * Serves the import preview to a table view. show() copies the first kRows rows of a Preview into
 * Line records: a line number column and a result column, then one column per converter column.
 * data() answers text, tooltips and colours from those lines. A cell with a problem shows the raw
 * sheet text instead of the converted value.
 */
#include "previewmodel.h"

#include "data/values.h"

#include <QBrush>
#include <QColor>

using namespace Qt::StringLiterals;

namespace sheetimport {

void PreviewModel::show(const Sheet& sheet, const RowConverter& converter, const Preview& preview)
{
    beginResetModel();
    // Model column c is converter column c-2, as problemAt and data() assume.
    m_headers = QStringList { u"行号"_s, u"结果"_s } + converter.columns();
    m_lines.clear();
    const QStringList& cols = converter.columns();
    for (qsizetype i = 0; i < preview.rows.size() && i < kRows; ++i) {
        const CarRow& row = preview.rows[i];
        Line line;
        line.lineNumber = sheet.lineNumbers.value(i);
        line.state = row.state;
        line.reasons = row.reasons();
        for (qsizetype c = 0; c < cols.size(); ++c) {
            const QVariant& v = row.values.value(c);
            // Doubles go through data::numberText; anything else goes through toString, so a null
            // value shows as empty.
            line.cells << (v.typeId() == QMetaType::Double ? data::numberText(v) : v.toString());
            line.problems << QString();
        }
        for (const CellProblem& p : row.problems) {
            // p.column is a sheet column: fieldOf gives its field and columnOf gives that field's
            // place among the converter's columns. A problem that maps to no shown column is
            // dropped.
            const int shown = converter.columnOf(converter.fieldOf(p.column));
            if (shown < 0)
                continue;
            line.cells[shown] = sheet.rows[i].value(p.column);
            line.problems[shown] = p.reason;
        }
        m_lines << line;
    }
    endResetModel();
}

int PreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QString PreviewModel::problemAt(int row, int column) const
{
    // Columns 0 and 1 never carry a cell problem.
    if (row < 0 || row >= m_lines.size() || column < 2)
        return {};
    return m_lines[row].problems.value(column - 2);
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const Line& line = m_lines[index.row()];
    const int c = index.column();
    const QString problem = problemAt(index.row(), c);
    switch (role) {
    case Qt::DisplayRole:
        if (c == 0)
            return line.lineNumber;
        if (c == 1)
            return line.state == CarRow::Ready ? u"将导入"_s
                : line.state == CarRow::Empty  ? u"空行，跳过"_s
                                               : u"拒绝："_s + line.reasons;
        return line.cells.value(c - 2);
    case Qt::ToolTipRole:
        if (c == 1 && line.state == CarRow::Refused)
            return line.reasons;
        return problem.isEmpty() ? QVariant() : QVariant(problem);
    case Qt::BackgroundRole:
        // A problem's pink wins over the grey of an empty row.
        if (!problem.isEmpty())
            return QBrush(QColor(255, 199, 206));
        if (line.state == CarRow::Empty)
            return QBrush(QColor(238, 238, 238));
        return {};
    case Qt::ForegroundRole:
        // Dark red text marks problem cells and the result cell of a refused row.
        if (!problem.isEmpty() || (c == 1 && line.state == CarRow::Refused))
            return QBrush(QColor(156, 0, 6));
        return {};
    default:
        return {};
    }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace sheetimport
