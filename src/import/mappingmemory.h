#pragma once
// The columns chosen at the last import, remembered by their titles (QSettings), so
// that the same stock book maps the same way next time.
#include <QStringList>

namespace sheetimport {

// The field of each title: what was chosen last time for that title (also 不导入,
// an empty field), else what the title table suggests.
QStringList rememberedFields(const QStringList& titles);
// Keeps the choice of each titled column for the next import.
void rememberFields(const QStringList& titles, const QStringList& fieldOfColumn);

} // namespace sheetimport
